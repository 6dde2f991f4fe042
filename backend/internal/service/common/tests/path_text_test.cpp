/*
 * Checks isPlainName against names that must pass, near misses of device names among them, and
 * names that must fail.
 */
#include "internal/service/common/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilune::service::common {
namespace {

TEST(PlainNames, OnlyANameThatStaysItselfEverywherePasses) {
  for (const char* ok : {"default", "3f2a-uuid", "a.b", "con-tent", "COM0", "COM10", "LPTX", ".hidden"}) {
    EXPECT_TRUE(isPlainName(ok)) << ok;
  }
  // std::string carries the embedded NUL, and the split literal keeps "b" out of the \x01 escape.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "C:", "a:b", "dot.", "blank ", "CON", "con", "Nul.txt",
                          "aux.tar.gz", "COM1", "lpt9.log", "PRN ", std::string("a\0b", 3), "a\x01" "b", "a\x7f"}) {
    EXPECT_FALSE(isPlainName(bad)) << bad;
  }
}

}  // namespace
}  // namespace orbilune::service::common
