/*
 * Passes skill file reads and the missing-file check straight to the platform layer, adding no
 * handling.
 */
#include "pkg/skill/file_text.h"

#include "pkg/platform/fs/file.h"

namespace orbilune::skill {

platform::Result<std::string> readFileText(const std::string& path) { return platform::fs::readFile(path); }

bool isFileMissing(const platform::Error& err) { return platform::isNotExist(err); }

}  // namespace orbilune::skill
