#pragma once
// The built-in tool edit_file: replaces, deletes or inserts text in a file
// inside the workspace root. Every failure answers success false with the
// reason; there is no error value.

#include <filesystem>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/env.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class EditFileTool final {
 public:
  // Relative roots resolve against env's working directory.
  explicit EditFileTool(const platform::Env& env) : env_(&env) {}
  // A further directory every edit must also lie inside.
  explicit EditFileTool(std::filesystem::path workspaceRoot, const platform::Env& env)
      : workspaceRoot_(std::move(workspaceRoot)), env_(&env) {}

  // params["file_path"] (text, required; relative to root, the call's, else
  // the default root, and confined to that root); edit_type "replace"
  // (default), "delete" or "insert"; target_content, replace_content
  // (texts); line_number (integer, 1-based; a double counts as absent).
  // Answers success, file_path, old_content, new_content, lines_modified.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const std::filesystem::path& root,
                                            const platform::Value::Map& params) const;

 private:
  std::filesystem::path workspaceRoot_;
  const platform::Env* env_;
};

}  // namespace orbilune::service::skill::tools
