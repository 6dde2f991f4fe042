/*
 * Checks random tokens, SHA-256 digests and byte comparison. randomHex takes a byte count and
 * optionally the source to draw from, so a lambda can play a failing source.
 */
#include "pkg/platform/crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace orbilune::platform {
namespace {

TEST(RandomHex, GivesTwoLowerCaseHexDigitsPerByteAndNeverRepeats) {
  // 32 bytes give 64 digits, and regex_match must fit the whole text, so a longer token fails too.
  const std::regex hex("[0-9a-f]{64}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto token = randomHex(32);
    ASSERT_TRUE(token) << token.error().message();
    EXPECT_TRUE(std::regex_match(*token, hex)) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(RandomHex, AFailingSourceIsAnErrorNotAWeakerToken) {
  int calls = 0;
  const RandomSource broken = [&](std::span<std::uint8_t> out) {
    ++calls;
    for (auto& b : out) b = 0x41;  // what it wrote must not come out
    return false;
  };
  const auto token = randomHex(32, broken);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message(), "secure random source failed");
  // One call: a failed draw is reported at once and not tried again.
  EXPECT_EQ(calls, 1);
}

TEST(Sha256Hex, MatchesTheKnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Bytes past a NUL count.
  EXPECT_NE(sha256Hex(std::string("a\0b", 3)), sha256Hex("a"));
}

TEST(ConstantTimeEqual, ComparesEveryByteAndTheLength) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // The last pair differs only behind a NUL, so a comparison that stopped there as C strings do
  // would call it equal.
  const Case cases[] = {
      {"", "", true},          {"abc", "abc", true},  {"abc", "abd", false},
      {"abc", "abcd", false},  {"abc", "", false},    {std::string("a\0c", 3), std::string("a\0d", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace orbilune::platform
