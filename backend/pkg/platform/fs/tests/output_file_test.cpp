/*
 * Drives OutputFile through create, write and close on real files and reads the result back
 * separately, then checks removeFile() on a file, a missing file and a directory.
 */
#include "pkg/platform/fs/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pkg/platform/os_error.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::platform::fs {
namespace {

std::string contentOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OutputFile, WritesPieceByPieceTruncatingWhatWasThere) {
  orbilune::testing::TempDir dir;
  const auto p = dir.write("f.bin", "an older and longer content");
  auto file = OutputFile::create(p, 0640);
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(file->write("new "));
  // The explicit length 6 keeps the trailing zero byte, and with the 4 bytes of the first piece
  // the file must hold exactly 10.
  ASSERT_TRUE(file->write(std::string("bytes\0", 6)));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(contentOf(p), std::string("new bytes\0", 10));

  const auto fresh = dir.path() / "fresh";
  const mode_t was = ::umask(022);
  // The temporary's destructor closes the file at once. The mask is restored before the assertion,
  // so a failure cannot leave it changed for later tests.
  const bool made = OutputFile::create(fresh, 0666).has_value();
  ::umask(was);
  ASSERT_TRUE(made);
  // 0666 without the bits of 022 gives 0644.
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  const auto missing = OutputFile::create(dir.path() / "no" / "such");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(isNotExist(missing.error()));
}

TEST(OutputFile, RemovalTellsAFileAlreadyGoneAndNeverTakesADirectory) {
  orbilune::testing::TempDir dir;
  const auto p = dir.write("f", "x");
  ASSERT_TRUE(removeFile(p));
  EXPECT_FALSE(std::filesystem::exists(p));
  const auto again = removeFile(p);
  ASSERT_FALSE(again);
  EXPECT_TRUE(isNotExist(again.error()));
  EXPECT_EQ(again.error().message(), "remove " + p.string() + ": no such file or directory");

  const auto sub = dir.mkdir("sub");
  const auto refused = removeFile(sub);
  ASSERT_FALSE(refused);
  // A refused directory must not look like a file already gone, which a caller may choose to
  // ignore.
  EXPECT_FALSE(isNotExist(refused.error()));
  EXPECT_TRUE(std::filesystem::is_directory(sub));
}

}  // namespace
}  // namespace orbilune::platform::fs
