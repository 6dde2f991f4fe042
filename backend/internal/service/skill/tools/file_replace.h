#pragma once
// How the file tools write a file: the whole content at once, through a
// temp file moved into place, so a link at the target is replaced and never
// written through. A file that is there keeps its permission bits (as an
// in-place rewrite would); a new file gets 0644.

#include <filesystem>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::service::skill::tools {

platform::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view content);

}  // namespace orbilune::service::skill::tools
