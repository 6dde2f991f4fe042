/*
 * Reads a configuration file whole and turns a not-exist error into an empty optional, so callers
 * can choose defaults for that case alone.
 */
#include "internal/config/file_text.h"

#include "pkg/platform/fs/file.h"

namespace orbilune::config {

platform::Result<std::optional<std::string>> readConfigFile(const std::filesystem::path& path) {
  auto text = platform::fs::readFile(path);
  if (!text) {
    if (platform::isNotExist(text.error())) return std::nullopt;
    return platform::fail(text.error());
  }
  return std::move(*text);
}

}  // namespace orbilune::config
