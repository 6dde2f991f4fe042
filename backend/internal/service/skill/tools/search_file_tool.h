#pragma once
// The built-in tool search_file: lists the files below a directory whose
// lines hold a keyword or match a regular expression. Every failure answers
// success false with the reason; there is no error value.

#include <filesystem>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/env.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class SearchFileTool final {
 public:
  // Relative roots resolve against env's working directory.
  explicit SearchFileTool(const platform::Env& env) : env_(&env) {}
  // A further directory every search must also lie inside.
  explicit SearchFileTool(std::filesystem::path workspaceRoot, const platform::Env& env)
      : workspaceRoot_(std::move(workspaceRoot)), env_(&env) {}

  // params["search_dir"] (text, required; relative to root, the call's, else
  // the default root, and confined to that root); keyword, regex (wins),
  // file_extension (with its dot), max_results (integer, below 1 or absent:
  // 50), case_sensitive (bool). The first matching line of each file counts;
  // every file is searched, so total_count is complete while matches stop
  // at max_results. A link whose real path leaves the root is skipped.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const std::filesystem::path& root,
                                            const platform::Value::Map& params) const;

 private:
  std::filesystem::path workspaceRoot_;
  const platform::Env* env_;
};

}  // namespace orbilune::service::skill::tools
