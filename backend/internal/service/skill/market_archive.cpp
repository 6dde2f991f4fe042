/*
 * Pulls one text file out of a tar held in memory. Bytes that begin with the gzip magic are first
 * unpacked whole into a string; a second libarchive reader then walks the tar headers and stops at
 * the first entry whose name matches. Both stages count bytes before they append, so a cap is
 * enforced while reading and not afterwards.
 */
#include "internal/service/skill/market_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

using platform::Error;
using platform::Result;
using platform::fail;

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

// libarchive owns the message and may have none. Copying it into the Error lets it outlive the
// reader, which is freed as the caller returns.
Error archiveError(archive* a, std::string_view fallback) {
  const char* text = archive_error_string(a);
  return Error(text ? std::string(text) : std::string(fallback));
}

bool startsWithGzipMagic(std::string_view bytes) {
  // The casts matter where char is signed: 0x8b would then be a negative value and never equal the
  // constant.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// The decompressed stream. A read error ends it and keeps what came before;
// only going past the cap fails.
Result<std::string> gunzip(std::string_view bytes, std::size_t cap) {
  Reader r(archive_read_new());
  if (!r) return fail("archive: out of memory");
  // Appended, not offered for detection: one gzip layer and no more, so a
  // gzip inside the gzip stays compressed and fails as tar.
  if (archive_read_append_filter(r.get(), ARCHIVE_FILTER_GZIP) != ARCHIVE_OK ||
      archive_read_support_format_raw(r.get()) != ARCHIVE_OK) {
    return fail(archiveError(r.get(), "gzip: cannot read"));
  }
  std::string out;
  archive_entry* entry = nullptr;
  // The raw format presents the whole stream as one entry, so one header must be read before any
  // data. Failure here gives an empty string, not an error, and the caller goes on to read that as
  // a tar.
  if (archive_read_open_memory(r.get(), bytes.data(), bytes.size()) != ARCHIVE_OK ||
      archive_read_next_header(r.get(), &entry) != ARCHIVE_OK) {
    return out;
  }
  char buf[64 * 1024];
  for (;;) {
    const la_ssize_t n = archive_read_data(r.get(), buf, sizeof buf);
    if (n <= 0) break;
    // Checked before appending, so out never grows past the cap. With a cap of 10 and 8 bytes
    // held, 2 more pass and 3 more fail.
    if (out.size() + static_cast<std::size_t>(n) > cap) {
      return fail(platform::errorf("gzip: decompressed archive exceeds %d bytes", static_cast<int64_t>(cap)));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool isSkillFile(std::string name) {
  // Only ASCII letters are folded, in the by-value copy. "Foo/SKILL.MD" matches through its
  // ending; "foo/skill.markdown" and "myskill.md" do not.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "skill.md" || name == "skill.markdown" || name.ends_with("/skill.md");
}

Result<std::string> readEntry(archive* a, std::size_t cap) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n == 0) return out;
    // Unlike in gunzip, a read error here fails the call, so a partly read entry is never
    // returned. An entry without data gives an empty string as a success.
    if (n < 0) return fail(archiveError(a, "archive: read failed"));
    if (out.size() + static_cast<std::size_t>(n) > cap) {
      return fail(platform::errorf("archive: SKILL.md exceeds %d bytes", static_cast<int64_t>(cap)));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result<std::string> extractSKILLMDFromTarGz(std::string_view archiveBytes, const ArchiveLimits& limits) {
  std::string decompressed;
  if (startsWithGzipMagic(archiveBytes)) {
    auto unpacked = gunzip(archiveBytes, limits.decompressedBytes);
    if (!unpacked) return fail(unpacked.error());
    decompressed = std::move(*unpacked);
    // The view now points into decompressed, which is declared before the reader below and so
    // outlives it; libarchive reads that memory in place.
    archiveBytes = decompressed;
  }

  Reader r(archive_read_new());
  if (!r) return fail("archive: out of memory");
  archive_read_support_format_tar(r.get());
  if (archive_read_open_memory(r.get(), archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK) {
    return fail(archiveError(r.get(), "archive: cannot open"));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(r.get(), &entry);
    if (rc == ARCHIVE_EOF) return fail("SKILL.md not found in archive");
    // ARCHIVE_WARN still leaves a usable entry, so the walk goes on. Data of entries that do not
    // match is skipped by the next header call.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return fail(archiveError(r.get(), "archive: bad header"));
    const char* name = archive_entry_pathname(entry);
    if (name && isSkillFile(name)) return readEntry(r.get(), limits.entryBytes);
  }
}

}  // namespace orbilune::service::skill
