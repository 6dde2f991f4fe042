#pragma once
// The built-in tool file_reader: reads a file or lists a directory inside
// the workspace root. Every failure is an error value.

#include <filesystem>

#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class FileReaderSkill final {
 public:
  // Relative roots resolve against env's working directory.
  explicit FileReaderSkill(const platform::Env& env) : env_(&env) {}

  // root is the call's (empty: the default root); the path stays inside it.
  // params["path"] (text, required). Answers path (resolved), content,
  // size; no success key.
  platform::Result<platform::Value> Read(const platform::Context& ctx, const std::filesystem::path& root,
                                         const platform::Value::Map& params) const;

  // params["dir"] (text, default "."), inside root as for Read. Answers dir
  // (resolved) and entries by name (name, is_dir, size), null when empty.
  platform::Result<platform::Value> ListDir(const platform::Context& ctx, const std::filesystem::path& root,
                                            const platform::Value::Map& params) const;

 private:
  const platform::Env* env_;
};

}  // namespace orbilune::service::skill::tools
