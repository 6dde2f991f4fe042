// bcrypt over libcrypt: the hash's form, what matches and what never does,
// and the refusals that keep bcrypt from cutting a password silently.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pkg/platform/password_hash.h"

namespace orbilune::platform {
namespace {

using namespace std::string_literals;

// A low cost keeps the table fast; the cost is part of the hash either way.
constexpr int kCheapCost = 4;

TEST(PasswordHash, AHashIsBcrypt2bAtTheCostAskedAndMatchesOnlyItsPassword) {
  auto hash = hashPassword("12345678");
  ASSERT_TRUE(hash) << hash.error().message();
  EXPECT_TRUE(std::regex_match(*hash, std::regex(R"(\$2b\$10\$[./A-Za-z0-9]{53})"))) << *hash;
  EXPECT_TRUE(verifyPassword("12345678", *hash));
  EXPECT_FALSE(verifyPassword("12345679", *hash));
  EXPECT_FALSE(verifyPassword("", *hash));

  // Two hashes of one password differ by their salt; both match it.
  auto again = hashPassword("12345678", kCheapCost);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->starts_with("$2b$04$"));
  EXPECT_NE(again->substr(7, 22), hash->substr(7, 22));
  EXPECT_TRUE(verifyPassword("12345678", *again));
}

TEST(PasswordHash, OnlyRealBcryptHashesEverMatch) {
  auto hash = hashPassword("secret-pw", kCheapCost);
  ASSERT_TRUE(hash);
  const std::string tail = hash->substr(4);
  // The other bcrypt prefixes of the same salt and digest are the same hash.
  EXPECT_TRUE(verifyPassword("secret-pw", "$2a$" + tail));
  EXPECT_TRUE(verifyPassword("secret-pw", "$2y$" + tail));
  const std::string never[] = {
      "official-auth",  // the mirrored accounts' marker
      "secret-pw",      // a stored plaintext
      "",
      "$1$abcdefgh$abcdefghijklmnopqrstuv",  // another scheme
      hash->substr(0, 59),                   // cut short
      *hash + "x",
      "$2x$" + tail,
  };
  for (const std::string& stored : never) {
    SCOPED_TRACE(stored);
    EXPECT_FALSE(verifyPassword("secret-pw", stored));
    EXPECT_FALSE(verifyPassword(stored, stored));
  }
}

TEST(PasswordHash, PasswordsBcryptWouldCutAreRefused) {
  const std::string at72(72, 'p');
  auto hash = hashPassword(at72, kCheapCost);
  ASSERT_TRUE(hash) << hash.error().message();
  EXPECT_TRUE(verifyPassword(at72, *hash));
  // bcrypt itself would take the first 72 bytes and match.
  EXPECT_FALSE(verifyPassword(at72 + "q", *hash));

  auto over = hashPassword(at72 + "q", kCheapCost);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "bcrypt: password length exceeds 72 bytes");

  // Multi-byte text counts in bytes: 24 three-byte characters fit, 25 do not.
  std::string chinese;
  for (int i = 0; i < 24; ++i) chinese += "密";
  EXPECT_TRUE(hashPassword(chinese, kCheapCost));
  EXPECT_FALSE(hashPassword(chinese + "密", kCheapCost));

  // A C string would end at the NUL, so everything after it would not count.
  auto withNul = hashPassword("abcd\0efgh"s, kCheapCost);
  ASSERT_FALSE(withNul);
  EXPECT_EQ(withNul.error().message(), "bcrypt: password contains a NUL byte");
  auto prefix = hashPassword("abcd", kCheapCost);
  ASSERT_TRUE(prefix);
  EXPECT_FALSE(verifyPassword("abcd\0efgh"s, *prefix));
}

// The real runner, counted: what each run was given and whether it hashed.
struct CountedRunner final : BcryptRunner {
  struct Run {
    std::size_t keyBytes;
    std::string cost;  // the setting's "$2b$NN$" part
    bool hashed;
  };
  std::string run(const std::string& key, const std::string& setting) const override {
    std::string out = libcryptRunner().run(key, setting);
    runs.push_back({key.size(), setting.substr(0, 7), !out.empty()});
    return out;
  }
  mutable std::vector<Run> runs;
};

// However long the password and whatever the stored value, a refused check
// is one real bcrypt run at the stored cost (the fixed hash's 10 for a
// value that is no hash), never a fast refusal before it.
TEST(PasswordHash, EveryRefusedCheckIsExactlyOneFullBcryptRun) {
  auto known = hashPassword("the-right-one");
  ASSERT_TRUE(known);
  for (const std::size_t length : {0, 72, 73, 511, 512, 600, 100'000}) {
    for (const std::string& stored : {*known, "official-auth"s, ""s}) {
      SCOPED_TRACE(std::to_string(length) + " against " + stored);
      CountedRunner counted;
      EXPECT_FALSE(verifyPassword(std::string(length, 'x'), stored, counted));
      ASSERT_EQ(counted.runs.size(), 1u);
      EXPECT_LE(counted.runs[0].keyBytes, kBcryptMaxPasswordBytes);
      EXPECT_EQ(counted.runs[0].cost, "$2b$10$");
      EXPECT_TRUE(counted.runs[0].hashed);
    }
  }
}

TEST(PasswordHash, AFailingRandomSourceFailsTheHash) {
  const RandomSource broken = [](std::span<std::uint8_t>) { return false; };
  auto hash = hashPassword("12345678", kCheapCost, broken);
  ASSERT_FALSE(hash);
  EXPECT_EQ(hash.error().message(), "bcrypt: secure random source failed");
}

}  // namespace
}  // namespace orbilune::platform
