/*
 * Exercises the permission manager against a migrated database, from a missing record through the
 * single flags to stored text that cannot be read. Records are written by UpsertPermission and
 * then consulted through Enforce, Check, AllowNetwork, AllowPath and GetPermission, so each answer
 * reflects what was saved last. A denial and a failed lookup are different results: Enforce
 * explains a denial as an error, while the boolean calls return a successful false and keep errors
 * for records that cannot be read.
 */
#include "internal/service/skill/skill_permission_manager.h"

#include <gtest/gtest.h>

#include "internal/service/skill/tests/skill_test_support.h"
#include "internal/service/tests/migrated_db.h"

namespace orbilune::service::skill {
namespace {

using model::SkillPermission;

// A permitted action has no message, so this marker lets both outcomes be compared as text.
std::string errorOf(const platform::Result<void>& r) { return r ? std::string("<permitted>") : r.error().message(); }

class Permissions : public ::testing::Test {
 protected:
  // The store must stay above the manager, which is built from store.db; members are initialised
  // in the order of declaration.
  testing::MigratedDb store;
  std::shared_ptr<SkillPermissionManager> manager = NewSkillPermissionManager(store.db, platform::systemClock());
};

TEST_F(Permissions, WithoutARecordEveryKindIsDenied) {
  for (const char* kind : {"file_read", "file_write", "network", "exec", "execute", "delete"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(errorOf(manager->Enforce("s", kind)), R"(skill "s": no permission record (denied by default))");
    // Comparing with false also requires the call to have succeeded, so an error would not pass as
    // a denial.
    EXPECT_EQ(manager->Check("s", kind), false);
  }
  EXPECT_EQ(manager->AllowNetwork("s", "example.test"), false);
  EXPECT_EQ(manager->AllowPath("s", "/tmp"), false);
  const auto perm = manager->GetPermission("s");
  ASSERT_FALSE(perm);
  // GetPermission does not turn a missing record into a default one; callers can tell this case by
  // the error's identity.
  EXPECT_TRUE(platform::is(perm.error(), platform::orm::ErrRecordNotFound()));
}

TEST_F(Permissions, EachFlagPermitsItsKindsOnly) {
  struct Case {
    const char* name;
    SkillPermission perm;
    const char* kind;
    bool permitted;
  };
  const Case cases[] = {
      {"exec permits exec", {.AllowExec = true}, "exec", true},
      {"exec permits execute", {.AllowExec = true}, "execute", true},
      {"exec alone refuses network", {.AllowExec = true}, "network", false},
      {"network", {.AllowNetwork = true}, "network", true},
      {"file_read", {.AllowFileRead = true}, "file_read", true},
      {"file_read refuses file_write", {.AllowFileRead = true}, "file_write", false},
      {"file_write", {.AllowFileWrite = true}, "file_write", true},
      {"all four flags still refuse an unknown kind",
       {.AllowFileRead = true, .AllowFileWrite = true, .AllowNetwork = true, .AllowExec = true}, "delete", false},
      {"kinds are matched exactly", {.AllowExec = true}, "EXEC", false},
  };
  // All cases share one skill, which works because each upsert replaces the whole record and
  // leaves no flag from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkillPermission perm = c.perm;
    perm.SkillID = "s";
    ASSERT_TRUE(manager->UpsertPermission(bg(), perm));
    EXPECT_EQ(errorOf(manager->Enforce("s", c.kind)),
              c.permitted ? "<permitted>" : std::string(R"(skill "s": action ")") + c.kind + R"(" is not permitted)");
    EXPECT_EQ(manager->Check("s", c.kind), c.permitted);
  }
}

TEST_F(Permissions, PathsAndHostsAreMatchedByExactText) {
  // No file flag is set here, yet the listed paths are allowed below, so AllowPath goes by the
  // list and not by AllowFileRead or AllowFileWrite.
  ASSERT_TRUE(manager->UpsertPermission(
      bg(), {.SkillID = "s", .AllowNetwork = true, .AllowedPaths = {"/data/in.txt", "/data/dir"}}));
  struct Path {
    const char* path;
    bool allowed;
  };
  // A listed folder does not cover the files in it, and a trailing slash, another case or a mere
  // prefix is enough to miss.
  for (const Path& p : {Path{"/data/in.txt", true}, Path{"/data/dir", true}, Path{"/data/dir/file.txt", false},
                        Path{"/data/dir/", false}, Path{"/DATA/in.txt", false}, Path{"/data/in", false}}) {
    EXPECT_EQ(manager->AllowPath("s", p.path), p.allowed) << p.path;
  }
  // With an empty blocked list every host is let through.
  EXPECT_EQ(manager->AllowNetwork("s", "anything.example"), true);

  ASSERT_TRUE(manager->UpsertPermission(
      bg(), {.SkillID = "s", .AllowNetwork = true, .BlockedHosts = {"evil.example"}}));
  EXPECT_EQ(manager->AllowNetwork("s", "evil.example"), false);
  EXPECT_EQ(manager->AllowNetwork("s", "sub.evil.example"), true);
  ASSERT_TRUE(manager->UpsertPermission(bg(), {.SkillID = "s", .AllowNetwork = false}));
  // With the flag off the host does not matter: nothing is blocked here, and the answer is still
  // no.
  EXPECT_EQ(manager->AllowNetwork("s", "good.example"), false);
}

TEST_F(Permissions, ASecondUpsertReplacesTheRecordInOneRow) {
  const SkillPermission first{.SkillID = "s", .AllowExec = true, .MaxExecTime = 30};
  const SkillPermission second{.SkillID = "s", .AllowFileRead = true, .MaxExecTime = 5, .AllowedPaths = {"/a"}};
  ASSERT_TRUE(manager->UpsertPermission(bg(), first));
  ASSERT_TRUE(manager->UpsertPermission(bg(), second));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_permissions WHERE skill_id = ?", {"s"}), 1);
  // The first record had AllowExec and a limit of 30, so equality with the second shows that
  // nothing was merged.
  EXPECT_EQ(manager->GetPermission("s"), second);
  // In LIKE an underscore stands for one character and a percent sign for any run of them, so this
  // accepts a date and time with optional fractions, as long as the offset is UTC.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_permissions WHERE updated_at LIKE '____-__-__ __:__:__%+00:00'"), 1);
}

TEST_F(Permissions, AnUnreadableRecordFailsEveryOperation) {
  // The row is inserted directly because the typed upsert could not store a text where the flag
  // must be a boolean.
  store.exec("INSERT INTO skill_permissions (skill_id, config, updated_at) VALUES ('s', '{\"allow_exec\":\"yes\"}', '')");
  const std::string prefix = "unmarshal permission config: json: cannot unmarshal string";
  const auto startsWithPrefix = [&](const platform::Error& e) { return e.message().starts_with(prefix); };
  const auto enforce = manager->Enforce("s", "exec");
  ASSERT_FALSE(enforce);
  EXPECT_TRUE(startsWithPrefix(enforce.error())) << enforce.error().message();
  // An unreadable record must come back as an error here, not as false, so that callers do not
  // mistake it for an ordinary denial.
  for (const auto& r : {manager->Check("s", "exec"), manager->AllowNetwork("s", "h"), manager->AllowPath("s", "/")}) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(startsWithPrefix(r.error())) << r.error().message();
  }
  const auto perm = manager->GetPermission("s");
  ASSERT_FALSE(perm);
  EXPECT_TRUE(startsWithPrefix(perm.error())) << perm.error().message();
}

}  // namespace
}  // namespace orbilune::service::skill
