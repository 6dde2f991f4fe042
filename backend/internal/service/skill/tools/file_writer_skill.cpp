/*
 * Writes the given content to a file below the call's root, or below the tool's base directory
 * when the call names none. The target is built and checked against the root before anything is
 * created, so a path refused there leaves no directories behind. After that the root is made and
 * opened, and the write goes by the relative path, with missing parents created on the way.
 */
#include "internal/service/skill/tools/file_writer_skill.h"

#include <string>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/os_error.h"

namespace orbilune::service::skill::tools {

// allowedDir_ is built from the parameter env, since env_ is initialized after it.
FileWriterSkill::FileWriterSkill(const platform::Env& env)
    : allowedDir_(joinPath(env.tempDir().string(), "orbilune_files")), env_(&env) {}

platform::Result<platform::Value> FileWriterSkill::Execute(const platform::Context& /*ctx*/, const std::filesystem::path& callRoot,
                                                          const platform::Value::Map& params) const {
  const std::string filename = textParam(params, "filename");
  if (filename.empty()) return platform::fail("missing 'filename' parameter");
  const std::string content = textParam(params, "content");
  // Empty content counts as missing, so this tool cannot create or truncate to an empty file.
  if (content.empty()) return platform::fail("missing 'content' parameter");

  const std::string root = callRoot.empty() ? allowedDir_.string() : callRoot.string();
  // dir picks a folder below the root but never moves the containment: a
  // dir of "../.." or a link inside the root leads nowhere outside it.
  std::string base = root;
  // With root /w, dir "a/b" and filename "c.txt", the target is /w/a/b/c.txt and is measured
  // against /w, not /w/a/b.
  if (const std::string dir = textParam(params, "dir"); !dir.empty()) base = joinPath(base, dir);
  const auto allowed = absolutePath(root, *env_);
  const auto target = absolutePath(joinPath(base, filename), *env_);
  if (!allowed || !target) return failureResult("invalid file path");
  const auto rel = pathBelowRoot(*target, *allowed);
  if (!rel) return failureResult(std::string(kWriterOutsideRoot));

  // The root is the call's own and made by name; everything below it is
  // walked to, made and written by handle.
  if (auto made = platform::fs::makeDirs(*allowed, 0755, 0755); !made) {
    return failureResult(platform::sprintf("failed to create directory: %v", made.error()));
  }
  // Comes after makeDirs, because the root must exist before it can be opened.
  auto opened = platform::fs::Beneath::open(*allowed);
  if (!opened) return failureResult(platform::sprintf("failed to create directory: %v", opened.error()));
  auto written = opened->writeFile(*rel, content, {.mode = 0644, .keepMode = true, .makeParents = 0755u});
  if (!written) {
    // The walk can still find that the path leaves the root, and then answers as the check above
    // does.
    if (leavesRoot(written.error())) return failureResult(std::string(kWriterOutsideRoot));
    const auto* os = platform::as<platform::OsError>(written.error());
    // writeFile also makes parents, so the failed operation's name decides which message fits. An
    // error that is no OsError counts as a failed write.
    const bool making = os && os->op == "mkdir";
    return failureResult(platform::sprintf(making ? "failed to create directory: %v" : "failed to write file: %v",
                                           written.error()));
  }
  return platform::Value::Map{{"success", true},
                              {"filename", filename},
                              {"path", target->string()},
                              {"size", static_cast<int64_t>(content.size())},
                              {"written", true}};
}

}  // namespace orbilune::service::skill::tools
