#pragma once
// The planning step of a collaboration run: one model call turns a
// confirmed requirement into a checked task graph, and one more re-plans a
// task whose check asked for it. It keeps no state between calls, so any
// number of runs may call one layer at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/collaboration/dag_validation.h"
#include "internal/collaboration/task_dag.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::collaboration {

inline constexpr double kDecomposeTemperature = 0.3;
inline constexpr double kRethinkTemperature = 0.4;

// Finds skills that fit a requirement and describes them as text. It must
// allow concurrent calls and end its work when the context ends.
using SkillSearcher = std::function<platform::Result<std::string>(const platform::Context&, const std::string&)>;

class ThinkLayer {
 public:
  // skillSearcher may be empty: the plan is then made without a search.
  ThinkLayer(std::shared_ptr<llm::LLMProvider> llm, SkillSearcher skillSearcher, platform::Logger log);

  // A graph that passed ValidateDag. Errors: "llm decompose: %w" around
  // the model call's error; "invalid DAG: %s" with every check's message.
  platform::Result<TaskDag> Decompose(const platform::Context& ctx, const std::string& userInput,
                                      const std::vector<std::string>& availableAgents) const;

  // The model's new graph, unchecked, or a one-task graph around its
  // adjusted task. Errors: "llm rethink: %w";
  // "rethink: no valid DAG returned (action=%s)".
  platform::Result<TaskDag> Rethink(const platform::Context& ctx, const TaskDefinition& def,
                                    const std::string& failureReason, const std::string& verificationHint,
                                    int retryCount) const;

  DagValidationResult ValidateDag(const TaskDag& dag) const { return collaboration::ValidateDag(dag); }

 private:
  const std::shared_ptr<llm::LLMProvider> llm_;
  const SkillSearcher skillSearcher_;
  const platform::Logger log_;
};

// The logger gains the field layer = "think".
std::shared_ptr<ThinkLayer> NewThinkLayer(std::shared_ptr<llm::LLMProvider> llm, SkillSearcher skillSearcher,
                                          const platform::Logger& log);

}  // namespace orbilune::collaboration
