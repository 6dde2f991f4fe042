/*
 * Picks the permission bits from an lstat of the target, then hands the whole content to an atomic
 * write.
 */
#include "internal/service/skill/tools/file_replace.h"

#include "pkg/platform/fs/file.h"

namespace orbilune::service::skill::tools {

platform::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view content) {
  const auto existing = platform::fs::lstat(file);
  // A failed lstat, a link or a directory falls back to 0644.
  const bool keepMode = existing && !existing->isSymlink && !existing->isDirectory;
  return platform::fs::writeFileAtomic(file, content, {.mode = keepMode ? existing->mode : 0644u});
}

}  // namespace orbilune::service::skill::tools
