#pragma once
// The built-in tool file_writer: writes a whole file below its base
// directory. A missing filename or content is an error value; every other
// failure answers success false with the reason.

#include <filesystem>

#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class FileWriterSkill final {
 public:
  // The base is orbilune_files in env's temporary directory; it is made by
  // the first write, not here. Relative paths resolve against env's working
  // directory.
  explicit FileWriterSkill(const platform::Env& env);
  explicit FileWriterSkill(std::filesystem::path allowedDir, const platform::Env& env)
      : allowedDir_(std::move(allowedDir)), env_(&env) {}

  const std::filesystem::path& allowedDir() const { return allowedDir_; }

  // root is the call's and replaces the base (empty: the base).
  // params["filename"] and ["content"] (texts, required, not empty); dir
  // (text) joins a subdirectory to the root. The file must lie in the root
  // without dir (its real path, so links count where they lead). Answers
  // success, filename, path, size, written.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const std::filesystem::path& root,
                                            const platform::Value::Map& params) const;

 private:
  std::filesystem::path allowedDir_;
  const platform::Env* env_;
};

}  // namespace orbilune::service::skill::tools
