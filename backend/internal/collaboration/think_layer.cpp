/*
 * Turns requirements and failed tasks into task graphs through a model. Decompose gathers skill
 * text, builds a prompt, parses the reply and returns the graph only if validation accepts it.
 * Rethink sends the failed task back with its failure reason and takes either a whole new graph or
 * a single adjusted task. Prompt texts and reply parsing live in helpers, and errors return as
 * results with a prefix naming the step.
 */
#include "internal/collaboration/think_layer.h"

#include <utility>

#include "internal/collaboration/llm_json.h"
#include "internal/collaboration/think_prompts.h"
#include "pkg/platform/format.h"

namespace orbilune::collaboration {
namespace {

// The reply's actions that carry a plan. The prompt itself offers
// "simplify", so it is taken like "adjust-task" instead of failing the task.
bool carriesPlan(const std::string& action) {
  return action == "replan" || action == "adjust-task" || action == "simplify";
}

}  // namespace

ThinkLayer::ThinkLayer(std::shared_ptr<llm::LLMProvider> llm, SkillSearcher skillSearcher, platform::Logger log)
    : llm_(std::move(llm)), skillSearcher_(std::move(skillSearcher)), log_(std::move(log)) {}

platform::Result<TaskDag> ThinkLayer::Decompose(const platform::Context& ctx, const std::string& userInput,
                                                const std::vector<std::string>& availableAgents) const {
  log_.info().i64("input_len", static_cast<std::int64_t>(userInput.size())).msg("decompose start");

  // A failed or empty search is no reason to stop planning.
  std::string skills(kNoSkillsFound);
  // Calling an empty std::function throws, so the searcher is tested first; without one the prompt
  // carries the fixed no-skills text.
  if (skillSearcher_) {
    auto found = skillSearcher_(ctx, userInput);
    if (found && !found->empty()) {
      skills = std::move(*found);
      log_.info().str("skills", skills).msg("found relevant skills");
    }
  }

  const std::string prompt = buildDecomposePrompt(userInput, availableAgents, skills);
  auto dag = llmCompleteJSON<TaskDag>(ctx, *llm_, prompt, kDecomposeTemperature);
  if (!dag) return platform::fail(platform::errorf("llm decompose: %w", dag.error()));

  // The qualifier is required: inside the class the plain name finds the member ValidateDag, which
  // hides the free function.
  const DagValidationResult check = collaboration::ValidateDag(*dag);
  if (!check.Valid) {
    std::vector<std::string> messages;
    messages.reserve(check.Errors.size());
    for (const auto& e : check.Errors) messages.push_back(e.Message);
    log_.error().strs("errors", messages).msg("dag invalid");
    // Joins all messages so the caller sees each problem at once, as in "first; second".
    std::string joined;
    for (const auto& m : messages) {
      if (!joined.empty()) joined += "; ";
      joined += m;
    }
    return platform::fail(platform::errorf("invalid DAG: %s", joined));
  }
  log_.info()
      .i64("task_count", static_cast<std::int64_t>(dag->taskList().size()))
      .i64("parallel_groups", static_cast<std::int64_t>(dag->ParallelGroups ? dag->ParallelGroups->size() : 0))
      .msg("decompose complete");
  return dag;
}

platform::Result<TaskDag> ThinkLayer::Rethink(const platform::Context& ctx, const TaskDefinition& def,
                                              const std::string& failureReason, const std::string& verificationHint,
                                              int retryCount) const {
  const std::string prompt = buildRethinkPrompt(def, failureReason, verificationHint, retryCount);
  RethinkReply reply;
  // The reply is filled in place, so it is read only after the call has succeeded.
  if (auto filled = llmCompleteJSONRaw(ctx, *llm_, prompt, reply, kRethinkTemperature); !filled) {
    return platform::fail(platform::errorf("llm rethink: %w", filled.error()));
  }
  if (carriesPlan(reply.Action)) {
    // The new graph is merged as it comes; the run checks nothing here.
    if (reply.NewDag) return std::move(*reply.NewDag);
    // Reached only when the reply holds no new graph, so a full graph wins if the model sends
    // both.
    if (reply.AdjustedTask) {
      TaskDag dag;
      // The ID must be copied before the next line moves the task away. The result is one group
      // holding one task.
      dag.ParallelGroups = std::vector<IdList>{{reply.AdjustedTask->ID}};
      dag.Tasks = std::vector<TaskDefinition>{std::move(*reply.AdjustedTask)};
      // Makes the context present but empty, as opposed to absent.
      dag.GlobalContext.emplace();
      dag.Intent = "replanned after failure";
      return dag;
    }
  }
  // Covers an unknown action as well as a known one that came with neither a graph nor a task.
  return platform::fail(platform::errorf("rethink: no valid DAG returned (action=%s)", reply.Action));
}

std::shared_ptr<ThinkLayer> NewThinkLayer(std::shared_ptr<llm::LLMProvider> llm, SkillSearcher skillSearcher,
                                          const platform::Logger& log) {
  return std::make_shared<ThinkLayer>(std::move(llm), std::move(skillSearcher), log.with("layer", "think"));
}

}  // namespace orbilune::collaboration
