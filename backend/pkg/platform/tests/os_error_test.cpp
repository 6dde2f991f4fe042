/*
 * Checks that an errno value becomes an Error with readable text and a typed OsError payload. The
 * text reads operation, path, reason; the payload keeps the three parts apart, and isNotExist and
 * isExist decide by it, even beneath a wrapping Error.
 */
#include "pkg/platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orbilune::platform {
namespace {

TEST(OsError, ReadsOpPathAndTheLowerCaseReason) {
  const struct {
    int code;
    const char* want;
  } cases[] = {
      {ENOENT, "open /x/y: no such file or directory"},
      {EACCES, "open /x/y: permission denied"},
      {EISDIR, "open /x/y: is a directory"},
      {ENOTDIR, "open /x/y: not a directory"},
      {EEXIST, "open /x/y: file exists"},
      {EIO, "open /x/y: input/output error"},
  };
  for (const auto& c : cases) {
    const Error e = osError("open", "/x/y", c.code);
    EXPECT_EQ(e.message(), c.want);
    const auto* payload = as<OsError>(e);
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->op, "open");
    EXPECT_EQ(payload->path, "/x/y");
    EXPECT_EQ(payload->code, c.code);
  }
}

TEST(OsError, NotExistAndExistAreFoundThroughWrapping) {
  // The outer Error carries its own text and takes the osError as its cause, so the check has to
  // look past the outermost error.
  const Error missing("load config: open /c: no such file or directory", osError("open", "/c", ENOENT));
  EXPECT_TRUE(isNotExist(missing));
  EXPECT_FALSE(isExist(missing));
  EXPECT_TRUE(isExist(osError("link", "/k", EEXIST)));
  EXPECT_FALSE(isNotExist(osError("open", "/c", EACCES)));
  EXPECT_FALSE(isNotExist(Error("open /c: no such file or directory")));  // text alone is not enough
}

}  // namespace
}  // namespace orbilune::platform
