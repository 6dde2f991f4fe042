#pragma once
// CodeExecutor: asks the language model how to carry out a task and for
// its code as a JSON document of files, writes the files into a folder of
// the task's own under the workspace directory, and checks or builds them
// with the language's tool.
//
// Locks: workspaceMu_ guards workspaceDir_; each call reads it once at its
// start and then works only in its own task folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::agent {

struct CodeExecutionResult {
  bool Success = false;
  std::vector<std::string> FilesCreated;
  std::string Output;
  // A failed build step leaves Success true with this set.
  std::string Error;
  int64_t DurationMs = 0;
};

// What the model decided, as generateCode hands it on.
struct CodeGeneration {
  std::string Language;
  // Relative file name → content.
  std::map<std::string, std::string> Files;
  // "generate", "search" or "ask".
  std::string Action;
  std::string SearchQuery;
  std::vector<std::string> Questions;
  std::string Reasoning;
};

// Each of / \ : * ? " < > | and the space replaced by "_".
std::string sanitizeFilename(std::string_view name);

struct CodeExecutorOptions {
  // The bound of each tool run of the build step; the run is also killed
  // when the task's context ends.
  std::chrono::milliseconds toolTimeout = std::chrono::minutes(2);
  // What a task's duration is measured on.
  std::shared_ptr<const platform::SteadyClock> steady = platform::steadyClock();
  // How the build step's tools start and what they get of the server's
  // environment. Required.
  service::skill::tools::ChildEnvironment children;
};

class CodeExecutor {
 public:
  // llm may be null: every generation then fails.
  CodeExecutor(std::string workspaceDir, std::shared_ptr<llm::LLMProvider> llm, platform::Logger logger,
               CodeExecutorOptions options);

  void SetWorkspace(std::string dir);
  std::string workspaceDir() const;

  // Never an error value: every failure is in the result.
  CodeExecutionResult ExecuteTask(const platform::Context& ctx, const std::string& name,
                                  const std::string& description) const;
  // The same under workspaceDir instead of the executor's own, so a caller
  // that carries one directory through a call sees the same one throughout.
  CodeExecutionResult ExecuteTaskIn(const platform::Context& ctx, const std::string& workspaceDir,
                                    const std::string& name, const std::string& description) const;

  platform::Result<CodeGeneration> generateCode(const platform::Context& ctx, const std::string& prompt) const;
  // Writes each file below the task folder (taskDir names it, opened by
  // handle); a name that is absolute or climbs out, or a link inside that
  // leads out, is refused like a failed write. The paths written so far
  // come back with the error too.
  struct Written {
    std::vector<std::string> paths;
    std::optional<platform::Error> error;
  };
  Written writeCodeFiles(const platform::fs::Beneath& taskFolder, const std::filesystem::path& taskDir,
                         const CodeGeneration& gen) const;
  struct Build {
    std::string output;
    std::string error;
  };
  // written: the relative names just written; the checks run over those of
  // the language, else over the folder's own files of that kind.
  Build runBuild(const platform::Context& ctx, const std::filesystem::path& taskDir, std::string language,
                 const std::vector<std::string>& written) const;

 private:
  const std::shared_ptr<llm::LLMProvider> llm_;
  const platform::Logger log_;
  const CodeExecutorOptions options_;

  mutable std::mutex workspaceMu_;  // guards workspaceDir_
  std::string workspaceDir_;
};

std::shared_ptr<CodeExecutor> NewCodeExecutor(std::string workspaceDir, std::shared_ptr<llm::LLMProvider> llm,
                                              platform::Logger logger, CodeExecutorOptions options);

}  // namespace orbilune::agent
