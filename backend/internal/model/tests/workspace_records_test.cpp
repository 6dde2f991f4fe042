/*
 * Checks two promises of the workspace records: hashes and keys stay out of their JSON, and inUTC
 * changes the offset of a time but not its instant. The first test writes records holding
 * recognisable values and searches or compares the text, then reads JSON that tries to set them.
 * The second passes a session stamped one hour east of UTC through inUTC and looks at its times
 * one by one.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/model/auth_session.h"
#include "internal/model/user.h"
#include "internal/model/utc_times.h"
#include "internal/model/workspace_model_binding.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::model {
namespace {

using orbilune::testing::k20240102;

// The same instant as 2024-01-02T03:04:05Z, held as 04:04:05 at +01:00, so a missed conversion
// shows in the text.
const DateTime kOneHourEast = DateTime::fromUnix(k20240102, 0, 3600);

TEST(WorkspaceRecordJson, SecretColumnsAreNeitherShownNorRead) {
  const User user{.ID = "u1", .Email = "a@b.c", .Name = "Ada", .PasswordHash = "$2b$10$hash",
                  .CreatedAt = kOneHourEast.utc(), .UpdatedAt = kOneHourEast.utc()};
  EXPECT_EQ(platform::json::writeRecord(user).value_or(""),
            R"({"id":"u1","email":"a@b.c","name":"Ada","created_at":"2024-01-02T03:04:05Z",)"
            R"("updated_at":"2024-01-02T03:04:05Z"})");
  // A client cannot set a hash through the record's JSON.
  auto read = platform::json::readRecord<User>(R"({"id":"u2","password_hash":"x","token_hash":"y"})", "User");
  // The extra keys are passed over without an error: the read succeeds and the hash simply stays
  // unset.
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->ID, "u2");
  EXPECT_FALSE(read->PasswordHash);

  const AuthSession session{.ID = "s1", .UserID = "u1", .TokenHash = "feed"};
  EXPECT_EQ(platform::json::writeRecord(session)->find("feed"), std::string::npos);
  const WorkspaceModelBinding binding{.ID = "b1", .APIKey = "sealed:v1:abc"};
  const std::string bindingJson = platform::json::writeRecord(binding).value_or("");
  EXPECT_EQ(bindingJson.find("api_key"), std::string::npos) << bindingJson;
  EXPECT_EQ(bindingJson.find("sealed"), std::string::npos) << bindingJson;
}

TEST(WorkspaceRecordTimes, InUTCMovesEveryTimeToUTCAndKeepsTheInstant) {
  AuthSession read{.ID = "s1", .ExpiresAt = kOneHourEast, .CreatedAt = kOneHourEast, .UpdatedAt = DateTime()};
  const AuthSession shown = inUTC(read);
  EXPECT_EQ(shown.ExpiresAt.offsetSeconds(), 0);
  EXPECT_TRUE(shown.ExpiresAt.equal(kOneHourEast));
  EXPECT_EQ(shown.CreatedAt.rfc3339(), "2024-01-02T03:04:05Z");
  // A zero time must still count as unset after the conversion.
  EXPECT_TRUE(shown.UpdatedAt.isZero());
}

}  // namespace
}  // namespace orbilune::model
