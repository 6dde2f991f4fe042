#include "internal/service/workspace/delivery/playbooks.h"

#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/workspace_llm.h"

namespace orbilune::service::workspace::delivery {

using platform::Result;

namespace {

// The task the route table picks an execution's model by.
constexpr std::string_view kExecutionTask = "planning";

// The prompt of an execution: the playbook, the operator it shows (a role's
// name or the operator) and the input, in three blocks.
std::string executionPrompt(const orbilune::model::Playbook& playbook, std::string_view shownOperator,
                            std::string_view input) {
  std::string p =
      "You are OrbiLune's social media SOP execution agent. Run the workflow from the playbook and input, then "
      "produce an actionable result.\n\n";
  p += "SOP name: " + playbook.Name + "\n";
  p += "Scenario: " + playbook.Scenario + "\n";
  p += "Steps: " + playbook.Steps + "\n";
  p += "Operator: " + std::string(shownOperator) + "\n";
  p += "Input: " + std::string(input) + "\n\n";
  p += "Please output an execution summary, step-by-step results, risks or gaps, and next actions.";
  return p;
}

}  // namespace

void stampRunRecorded(orbilune::model::PlaybookRun& run, const orbilune::model::DateTime& now) {
  run.StartedAt = now;
  if (run.Status == kRunCompleted) {
    run.CompletedAt = now;
  } else {
    run.CompletedAt.reset();
  }
}

PlaybookService::PlaybookService(ModelWork work)
    : work_(std::move(work)),
      playbooks_(work_.records->of<orbilune::model::Playbook>()),
      runs_(work_.records->of<orbilune::model::PlaybookRun>()),
      roles_(work_.records->of<orbilune::model::AgentRole>()) {}

Result<orbilune::model::PlaybookRun> PlaybookService::execute(const platform::Context& ctx,
                                                              const std::string& workspaceID,
                                                              PlaybookExecution req) const {
  static const platform::Error kNoPlaybookID = errors::badInput("playbook_id is required");
  static const platform::Error kNoPlaybook = errors::notFound("playbook not found");
  if (req.PlaybookID.empty()) return platform::fail(kNoPlaybookID);
  if (req.Operator.empty()) req.Operator = std::string(kDefaultOperator);

  // Whatever keeps the playbook from being read, the caller sees it as missing.
  auto playbook = playbooks_.find(ctx, workspaceID, req.PlaybookID);
  if (!playbook || !*playbook) return platform::fail(kNoPlaybook);

  // A role that cannot be read leaves the operator in the prompt.
  std::string shown = req.Operator;
  if (!req.RoleID.empty()) {
    auto role = roles_.find(ctx, workspaceID, req.RoleID);
    if (role && *role && !(*role)->Name.empty()) shown = (*role)->Name;
  }

  auto out = work_.llm->generateTextForTask(ctx, workspaceID, kExecutionTask,
                                            executionPrompt(**playbook, shown, req.Input));
  if (!out) return platform::fail(draftFailure(out.error()));

  // The run keeps the request's operator, never the role's name.
  orbilune::model::PlaybookRun run{.PlaybookID = std::move(req.PlaybookID),
                                   .Operator = std::move(req.Operator),
                                   .Input = std::move(req.Input),
                                   .Output = out->text,
                                   .Status = std::string(kRunCompleted)};
  auto stored = runs_.create(ctx, workspaceID, std::move(run), &stampRunRecorded);
  if (!stored) return platform::fail(stored.error());
  // Its outcome never changes the answer: the run is stored.
  work_.recordAIExecution(ctx, workspaceID, stored->ID, out->usageMetadata());
  return stored;
}

}  // namespace orbilune::service::workspace::delivery
