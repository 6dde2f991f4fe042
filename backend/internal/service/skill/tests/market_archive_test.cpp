/*
 * Feeds archives built in memory to extractSKILLMDFromTarGz and checks which entry's text comes
 * back, or that none does. Gzipped tars come from the shared harness, while plainArchive uses
 * libarchive to write uncompressed tar, zip and cpio. The tests cover the choice of entry, the
 * accepted formats, a stream cut short, and the size limits for the decompressed stream and for
 * the single entry.
 */
#include "internal/service/skill/market_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {
namespace {

using orbilune::testing::ArchiveEntry;
using orbilune::testing::gzipBytes;
using orbilune::testing::tarGzBytes;

// This is libarchive's write callback: out is the string given to archive_write_open, and
// returning n says that all the bytes were taken.
la_ssize_t appendTo(archive*, void* out, const void* data, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

// An uncompressed archive in the given format (tar, zip, cpio ...).
std::string plainArchive(int (*setFormat)(archive*), const std::vector<ArchiveEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  setFormat(a);
  // Without this the last block would be padded to the full block size.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, &appendTo, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size is part of the entry's header, so it has to be set before archive_write_header.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive through appendTo, so out is complete only after this
  // call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Random bytes barely compress, and the fixed seed gives the same ones on each run.
std::string noise(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(MarketArchive, FindsTheFirstSkillFileByName) {
  struct Case {
    std::string name;
    std::vector<ArchiveEntry> entries;
    std::string want;
  };
  // SKILL.md counts at any depth but skill.markdown only at the top, both regardless of case. An
  // empty file is a match too and yields an empty string, not an error.
  const std::vector<Case> cases{
      {"nested", {{"pkg/"}, {"pkg/README.md", "readme"}, {"pkg/SKILL.md", "Name: nested"}}, "Name: nested"},
      {"any case at the top", {{"Skill.MD", "top"}}, "top"},
      {"markdown only at the top", {{"docs/SKILL.markdown", "no"}, {"skill.markdown", "yes"}}, "yes"},
      {"first match wins", {{"a/skill.md", "one"}, {"SKILL.md", "two"}}, "one"},
      {"empty entry", {{"x/SKILL.md", ""}}, ""},
  };
  for (const Case& c : cases) {
    auto text = extractSKILLMDFromTarGz(tarGzBytes(c.entries));
    ASSERT_TRUE(text) << c.name << ": " << text.error().message();
    EXPECT_EQ(*text, c.want) << c.name;
  }
  // Without compression the tar is read as it is.
  auto plain = extractSKILLMDFromTarGz(plainArchive(&archive_write_set_format_pax_restricted, {{"p/SKILL.md", "plain"}}));
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(*plain, "plain");
}

TEST(MarketArchive, RefusesWhatIsNotOneTarAfterOptionalGzip) {
  const std::vector<ArchiveEntry> skill{{"SKILL.md", "Name: x"}};
  struct Case {
    std::string name;
    std::string bytes;
  };
  // At most one gzip layer is taken off and what is left must be a tar. The zip, the cpio and the
  // doubly gzipped tar all hold a proper SKILL.md and are refused for their format alone.
  const std::vector<Case> cases{
      {"no skill file", tarGzBytes({{"docs/SKILL.markdown", "x"}, {"README.md", "y"}})},
      {"zip", plainArchive(&archive_write_set_format_zip, skill)},
      {"cpio", plainArchive(&archive_write_set_format_cpio, skill)},
      {"gzip twice", gzipBytes(tarGzBytes(skill))},
      {"plain text", "Name: x\n"},
      {"one byte", "\x1f"},
      {"gzip magic alone", "\x1f\x8b"},
  };
  for (const Case& c : cases) EXPECT_FALSE(extractSKILLMDFromTarGz(c.bytes)) << c.name;
  auto missing = extractSKILLMDFromTarGz(tarGzBytes({{"README.md", "y"}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "SKILL.md not found in archive");
}

TEST(MarketArchive, ADamagedGzipStreamKeepsWhatCameBefore) {
  // The blob stays near 256 KiB after gzip, so cutting the bytes in half lands inside it and
  // leaves the SKILL.md entry ahead of it whole.
  std::string bytes = tarGzBytes({{"pkg/SKILL.md", "Name: early"}, {"pkg/blob.bin", noise(256 * 1024)}});
  bytes.resize(bytes.size() / 2);
  auto text = extractSKILLMDFromTarGz(bytes);
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "Name: early");
}

TEST(MarketArchive, EveryStageHasItsCap) {
  // Small limits keep the inputs short: 80 KiB of zeros pass the 64 KiB total, and 1,025 bytes
  // pass the entry cap by one.
  const ArchiveLimits limits{.decompressedBytes = 64 * 1024, .entryBytes = 1024};
  // Past the decompression cap, even a skill file ahead of the bulk is lost.
  EXPECT_FALSE(extractSKILLMDFromTarGz(tarGzBytes({{"SKILL.md", "Name: x"}, {"zeros", std::string(80 * 1024, '\0')}}),
                                       limits));
  EXPECT_FALSE(extractSKILLMDFromTarGz(tarGzBytes({{"SKILL.md", std::string(1025, 'x')}}), limits));
  // The entry cap is inclusive: exactly 1,024 bytes are still read.
  auto atCap = extractSKILLMDFromTarGz(tarGzBytes({{"SKILL.md", std::string(1024, 'x')}}), limits);
  ASSERT_TRUE(atCap) << atCap.error().message();
  EXPECT_EQ(atCap->size(), 1024u);
  // The defaults: 1 MiB for the entry.
  EXPECT_FALSE(extractSKILLMDFromTarGz(tarGzBytes({{"SKILL.md", std::string((1u << 20) + 1, 'x')}})));
}

}  // namespace
}  // namespace orbilune::service::skill
