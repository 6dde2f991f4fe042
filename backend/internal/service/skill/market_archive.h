#pragma once
// The SKILL.md inside a market skill's archive: a tar file, optionally
// gzip-compressed. Every stage has a cap, so a small download can never
// unpack into unbounded memory.

#include <cstddef>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::service::skill {

struct ArchiveLimits {
  std::size_t decompressedBytes = 64u << 20;  // the whole tar stream after gzip
  std::size_t entryBytes = 1u << 20;          // the SKILL.md entry itself
};

// The first entry named "skill.md" or "skill.markdown" (any case), or whose
// name ends in "/skill.md". Bytes starting with the gzip magic are
// decompressed first; a damaged gzip stream yields what came before the
// damage. Only tar is read (no zip, cpio or second compression).
platform::Result<std::string> extractSKILLMDFromTarGz(std::string_view archive, const ArchiveLimits& limits = {});

}  // namespace orbilune::service::skill
