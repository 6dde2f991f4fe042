#pragma once
// Seeds a signed-in workspace member into the database of a running server:
// a user, a workspace, the membership and a session whose token the test
// knows (only its SHA-256 is stored, as the server stores it). Times are
// Unix seconds, the stored form of the server's DateTime columns.
//
//   ServerProcess server(dir);
//   ASSERT_TRUE(server.start());  // the first start makes the tables
//   DbSeed seed(dir.cfgDir() / "orbilune.db");
//   const SeededMember m = seedSignedInMember(seed, {});
//   server.probe().get("/api/saas/workspaces/" + m.workspaceID + "/billing", bearer(m.token));

#include <chrono>
#include <cstdint>
#include <string>

#include "pkg/platform/crypto.h"
#include "tests/harness/db_seed.h"
#include "tests/harness/headers.h"

namespace orbilune::testing {

// Unix seconds now.
inline int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The headers of a request signed with token: "Authorization: Bearer <token>".
inline HeaderList bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

inline void seedUser(DbSeed& seed, const std::string& id, const std::string& email) {
  const int64_t now = unixNow();
  seed.exec("INSERT INTO users (id, email, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
            {id, email, id, now, now});
}

inline void seedWorkspace(DbSeed& seed, const std::string& id, const std::string& ownerID,
                          const std::string& plan = "starter") {
  const int64_t now = unixNow();
  seed.exec("INSERT INTO workspaces (id, name, owner_id, plan, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
            {id, "Workspace " + id, ownerID, plan, now, now});
}

inline void seedMembership(DbSeed& seed, const std::string& workspaceID, const std::string& userID,
                           const std::string& role = "owner") {
  seed.exec("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)",
            {workspaceID, userID, role, unixNow()});
}

// A session of the user for token, valid until expiresAt (Unix seconds).
inline void seedSession(DbSeed& seed, const std::string& userID, const std::string& token, int64_t expiresAt) {
  const int64_t now = unixNow();
  seed.exec("INSERT INTO auth_sessions (id, user_id, token_hash, expires_at, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {"session-" + platform::sha256Hex(token).substr(0, 16), userID, platform::sha256Hex(token), expiresAt, now,
             now});
}

struct SeededMemberOptions {
  std::string userID = "user-1";
  std::string workspaceID = "ws-1";
  std::string role = "owner";
  std::string plan = "starter";
  // 64 hex digits, the form the server hands out; any text works.
  std::string token = std::string(64, 'a');
  // Unix seconds; 0: 720 hours from now.
  int64_t expiresAt = 0;
  // False: the workspace exists already (another member's).
  bool createWorkspace = true;
};

struct SeededMember {
  std::string userID;
  std::string workspaceID;
  std::string token;
};

// The user, its workspace (unless it exists), the membership and a session.
inline SeededMember seedSignedInMember(DbSeed& seed, const SeededMemberOptions& o) {
  seedUser(seed, o.userID, o.userID + "@example.com");
  if (o.createWorkspace) seedWorkspace(seed, o.workspaceID, o.userID, o.plan);
  seedMembership(seed, o.workspaceID, o.userID, o.role);
  seedSession(seed, o.userID, o.token, o.expiresAt ? o.expiresAt : unixNow() + 720 * 3600);
  return {o.userID, o.workspaceID, o.token};
}

}  // namespace orbilune::testing
