/*
 * Stores tasks as rows, claims pending rows for agents and hands them to the agents' runtimes.
 * Submit, the loop run by Start, DispatchPending and ScheduleTask all go through claimFor, which
 * picks an agent for the task at hand but takes whichever pending row the queue gives. Tasks not
 * dispatched at once wait in taskCh_ for the loop, and ReleaseAgent tries the pending rows again
 * when an agent gets room. A runtime has to be registered before its agent can be given work.
 */
#include "internal/agent/scheduler.h"

#include <utility>

#include "internal/model/raw_json.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/stderr_log.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::agent {

using platform::Context;
using platform::Result;

namespace {

// What a task frame's payload carries.
struct TaskRequest {
  std::string ProjectID;
  std::string Type;
  int Priority = 0;
  model::RawJson Payload;

  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("project_id", &TaskRequest::ProjectID), orm::text("type", &TaskRequest::Type),
                      orm::integer("priority", &TaskRequest::Priority),
                      orm::text("payload", &TaskRequest::Payload)};
  }
};

}  // namespace

// The skill's name can differ from the type: "code" needs "coding". Another type gives an empty
// list, which asks for no skill.
std::vector<std::string> requiredSkillsFor(std::string_view taskType) {
  if (taskType == "chat") return {"chat"};
  if (taskType == "code") return {"coding"};
  if (taskType == "research") return {"research"};
  return {};
}

// tasks_ is built from logger_ because deps.logger has been moved from, so logger_ must be
// declared ahead of it.
Scheduler::Scheduler(SchedulerDeps deps)
    : registry_(std::move(deps.registry)),
      taskRepo_(std::move(deps.taskRepo)),
      taskQ_(std::move(deps.taskQ)),
      llmProvider_(std::move(deps.llmProvider)),
      logger_(std::move(deps.logger)),
      plainLog_(std::move(deps.plainLog)),
      tasks_(logger_) {}

Scheduler::~Scheduler() {
  // Closing first stops new sends and lets a waiting dispatchLoop end; the loop uses this object,
  // so the tasks are shut down before its members go.
  Close();
  tasks_.shutdown();
}

std::shared_ptr<Scheduler> NewScheduler(SchedulerDeps deps) { return std::make_shared<Scheduler>(std::move(deps)); }

void Scheduler::routeTaskToScheduler(const std::string& clientId, const websocket::WSMessage& frame) {
  auto request = platform::json::readRecord<TaskRequest>(frame.Payload.value_or(""), "scheduler.TaskRequest");
  if (!request) {
    logger_.debug().err(request.error()).str("client", clientId).msg("malformed task payload");
    return;
  }
  if (request->ProjectID.empty() || request->Type.empty()) return;

  auto task = std::make_shared<model::Task>();
  task->ProjectID = request->ProjectID;
  task->Type = request->Type;
  task->Priority = request->Priority;
  task->Payload = request->Payload;
  if (auto submitted = Submit(Context::Background(), task); !submitted) {
    logger_.debug().err(submitted.error()).str("client", clientId).msg("scheduler submit error");
  }
}

Result<void> Scheduler::Submit(const Context& ctx, const std::shared_ptr<model::Task>& task) {
  if (!task) return {};
  // The row has to exist before dispatching, since claimFor claims stored rows, not the object in
  // hand.
  if (auto stored = taskRepo_->Enqueue(ctx, *task); !stored) return stored;
  if (tryDispatchOne(ctx, *task)) return {};
  // Taken only after tryDispatchOne, which locks mu_ itself; check and send under one lock keep
  // Close from coming between them.
  std::lock_guard lk(mu_);
  if (!closed_) (void)taskCh_.trySend(task);  // a full queue drops it; the row stays pending
  return {};
}

void Scheduler::Start(const Context& ctx) {
  tasks_.spawn([this, ctx](const Context& group) {
    auto [loopCtx, stop] = platform::WithCancel(group);
    // The loop runs on the group's context, and this registration also stops it when the caller's
    // ctx ends.
    const Context::Registration callerDone = ctx.onDone(stop);
    dispatchLoop(loopCtx);
  });
}

void Scheduler::dispatchLoop(const Context& ctx) {
  for (;;) {
    auto task = taskCh_.receive(ctx);
    if (!task) return;  // ended, or closed and drained
    // One try per queued task: if nothing is claimed, it is not queued again and its row waits for
    // a later dispatch.
    tryDispatchOne(ctx, **task);
  }
}

Result<std::optional<Scheduler::Claim>> Scheduler::claimFor(const Context& ctx, const model::Task& task) {
  const auto agent = registry_->FindBestAgent(ctx, task.Type, requiredSkillsFor(task.Type));
  if (!agent) return std::optional<Claim>();

  std::shared_ptr<TaskHandler> runtime;
  {
    // Held for the lookup alone; the copied pointer keeps the runtime alive if RegisterRuntime
    // replaces it meanwhile.
    std::lock_guard lk(mu_);
    if (auto it = runtimes_.find(agent->ID); it != runtimes_.end()) runtime = it->second;
  }
  // Nothing would run a claim for an agent without a runtime: leave the row
  // pending and the agent's load as it is.
  if (!runtime) return std::optional<Claim>();

  auto claimed = taskQ_->ClaimPending(ctx, agent->ID, agent->MaxLoad);
  if (!claimed) return platform::fail(claimed.error());
  if (!*claimed) return std::optional<Claim>();

  // The load goes up only once a row is claimed, so the earlier returns have nothing to undo;
  // ReleaseAgent takes the 1 back.
  registry_->UpdateLoad(agent->ID, 1);
  (void)registry_->agentRepo()->UpdateStatus(ctx, agent->ID, agent->Status, agent->CurrentLoad + 1);
  return std::optional<Claim>(Claim{*agent, std::move(**claimed), std::move(runtime)});
}

bool Scheduler::tryDispatchOne(const Context& ctx, const model::Task& task) {
  auto claim = claimFor(ctx, task);
  if (!claim || !*claim) return false;
  // The claimed row, which may be a more urgent one than task.
  tasks_.spawn([runtime = (*claim)->runtime, claimed = std::move((*claim)->task)](const Context&) {
    (void)runtime->HandleTask(claimed.ID, claimed.ProjectID, claimed.Type, claimed.Payload.value_or(""));
  });
  // Says that some row was started: for task B the queue may have given A, and B then stays
  // pending.
  return true;
}

Result<void> Scheduler::DispatchPending(const Context& ctx) {
  auto pending = taskRepo_->ListPending(ctx, kPendingBatch);
  if (!pending) return platform::fail(pending.error());
  for (const auto& task : *pending) tryDispatchOne(ctx, task);
  return {};
}

Result<std::optional<AgentInfo>> Scheduler::ScheduleTask(const Context& ctx, const model::Task& task) {
  auto claim = claimFor(ctx, task);
  if (!claim) return platform::fail(claim.error());
  if (!*claim) return std::optional<AgentInfo>();
  // The row is claimed and the load raised, but HandleTask is not called here.
  return std::optional<AgentInfo>(std::move((*claim)->agent));
}

void Scheduler::ReleaseAgent(const Context& ctx, const std::string& agentID) {
  // Lowered first, so the freed place counts when DispatchPending looks for agents.
  registry_->UpdateLoad(agentID, -1);
  if (auto dispatched = DispatchPending(ctx); !dispatched) {
    writePlainLog(platform::sprintf("[scheduler] dispatch_pending error: %v", dispatched.error()));
  }
}

void Scheduler::RegisterRuntime(const std::string& agentID, std::shared_ptr<TaskHandler> runtime) {
  std::lock_guard lk(mu_);
  runtimes_.insert_or_assign(agentID, std::move(runtime));
}

void Scheduler::Close() {
  std::lock_guard lk(mu_);
  closed_ = true;
  // Tasks already queued are still received before the loop ends.
  taskCh_.close();
}

void Scheduler::writePlainLog(std::string_view line) const {
  if (plainLog_) {
    plainLog_(line);
  } else {
    platform::stderrLog(line);
  }
}

}  // namespace orbilune::agent
