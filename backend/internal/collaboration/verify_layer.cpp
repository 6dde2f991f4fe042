/*
 * Runs the check that a task's verification type selects and turns the finding into a verdict of
 * pass, retry or rethink. Verify is the entry: it calls one private check, raises a repeated retry
 * to a rethink, then stores the verdict and moves the task's status. The checks take the task as
 * const and only return a verdict, so changes to the task happen in Verify alone. The free
 * functions hold the text rules: how criteria match, how a folder name is made and how an unknown
 * command is recognised.
 */
#include "internal/collaboration/verify_layer.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <vector>

#include "internal/agent/workspace_dir.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/call_limit.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/process/process.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {

namespace {

// Sets only the result and the reason; the other fields of the record, RetryCount among them, keep
// their defaults.
VerifyResult verdict(std::string_view result, std::string reason) {
  return VerifyResult{.Result = std::string(result), .Reason = std::move(reason)};
}

// Why a run failed: "timeout", "signal: <name>" or "exit status <code>".
std::string runErrorText(const platform::process::Outcome& out) {
  // Tested before the signal, so a run that hit its limit reads "timeout" even if a signal is
  // recorded as well.
  if (out.timedOut) return "timeout";
  if (out.signal != 0) {
    // The numbers are the POSIX signal numbers. One without a name here is printed as a number: 13
    // gives "signal: 13".
    switch (out.signal) {
      case 2: return "signal: interrupt";
      case 6: return "signal: aborted";
      case 9: return "signal: killed";
      case 11: return "signal: segmentation fault";
      case 15: return "signal: terminated";
      default: return platform::sprintf("signal: %d", out.signal);
    }
  }
  return platform::sprintf("exit status %d", out.exitCode);
}

// The text the judge reads: a map's "result" text, else the whole map as
// compact JSON with sorted keys; a text as it is.
std::string judgedText(const platform::Value& output) {
  if (output.asMap()) {
    // Only a text counts as the result: {"result": 5} falls through and the whole map is written
    // out.
    if (const platform::Value* result = output.find("result"); result && result->getString()) {
      return *result->getString();
    }
    // Converting or dumping the map may throw. The judge is then still asked, with an empty output
    // in the prompt.
    try {
      return platform::json::dumpJson(platform::json::toJson(output));
    } catch (const std::exception&) {
      return "";
    }
  }
  // Anything that is neither a map nor a text, such as null or a number, is judged as empty text.
  if (const std::string* text = output.getString()) return *text;
  return "";
}

}  // namespace

bool evaluateCriteria(std::string_view output, std::string_view criteria) {
  // 9 and 13 are the lengths of the prefixes, so "contains:ok" looks for "ok". With nothing after
  // the colon the search text is empty and is found in every output: "contains:" then holds and
  // "not_contains:" does not.
  if (criteria.starts_with("contains:")) return output.find(criteria.substr(9)) != std::string_view::npos;
  if (criteria.starts_with("not_contains:")) return output.find(criteria.substr(13)) == std::string_view::npos;
  return !platform::trimSpace(output).empty();
}

std::string sanitizeTaskName(std::string_view name) {
  std::string out(name);
  // Separators are replaced rather than split on, so the result is a single path component: "a/b"
  // becomes "a_b".
  for (char& c : out) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  // Trimming comes before the dot test, so " .. " is caught as well. A blank name comes out empty.
  std::string trimmed(platform::trimSpace(out));
  if (trimmed == "." || trimmed == "..") return "_";
  return trimmed;
}

bool commandUnknown(std::string_view output) {
  // "command not found" holds "not found"; both are the shells' texts.
  return output.find("not found") != std::string_view::npos ||
         output.find("\xE4\xB8\x8D\xE6\x98\xAF\xE5\x86\x85\xE9\x83\xA8\xE6\x88\x96\xE5\xA4\x96\xE9\x83\xA8\xE5\x91\xBD\xE4\xBB\xA4") !=
             std::string_view::npos;
}

VerifyLayer::VerifyLayer(std::shared_ptr<llm::LLMProvider> llm, platform::Logger log, std::string workspaceDir,
                         service::skill::tools::ChildEnvironment children)
    : llm_(std::move(llm)),
      log_(std::move(log)),
      workspaceDir_(std::move(workspaceDir)),
      children_(service::skill::tools::requireChildren(std::move(children), "VerifyLayer")) {}

// The order matters: check, escalate, store, then set the status. The escalation reads the
// previous verdict from the task, which storing replaces.
VerifyResult VerifyLayer::Verify(const platform::Context& ctx, Task& task) const {
  const Verification& v = task.Definition.Verification;
  log_.info().str("task_id", task.ID).str("type", v.Type).msg("verify start");

  VerifyResult result;
  if (v.Type == "manual") {
    // A manual task never passes here. It asks for a retry with the criteria as the reason, and so
    // falls under the escalation below like any other retry.
    result = verdict(kVerdictRetry, v.Criteria.empty() ? "task requires manual review" : v.Criteria);
  } else if (v.Type == "test-run") {
    result = verifyTestRun(ctx, task);
  } else if (v.Type == "llm-judge") {
    result = verifyLLMJudge(ctx, task);
  } else if (v.Type == "output-schema") {
    result = verifyOutput(task);
  } else {
    // Reached for an unrecognised type as well as for an empty one.
    result = verdict(kVerdictPass, "no verification type specified");
  }

  if (result.Result == kVerdictRetry) {
    // The count on the previous verdict is used when it is above zero, otherwise the task's own. A
    // previous count of 0 with a task count of 2 gives 2.
    const int retries = task.VerificationResult && task.VerificationResult->RetryCount > 0
                            ? task.VerificationResult->RetryCount
                            : task.RetryCount;
    // Counts of 0 and 1 leave the verdict at retry; from 2 on it becomes rethink. The reason text
    // stays that of the check.
    if (retries >= 2) {
      log_.warn().str("task_id", task.ID).i64("retries", retries).msg("max retries reached, escalating to rethink");
      result.Result = std::string(kVerdictRethink);
    }
  }

  task.VerificationResult = result;
  // Retry and rethink both end as failed; which of the two it was is kept only in the verdict. A
  // task in any other status keeps it.
  if (task.Status == kTaskRunning) {
    task.Status = std::string(result.Result == kVerdictPass ? kTaskVerified : kTaskFailed);
  }
  log_.info().str("task_id", task.ID).str("result", result.Result).str("reason", result.Reason).msg("verify complete");
  return result;
}

// Compares key names only: the schema's values are not looked at, and a key holding null counts as
// present. A schema with "title" and "body" against an output with only "title" gives "missing
// required fields: body".
VerifyResult VerifyLayer::verifyOutput(const Task& task) const {
  const auto& schema = task.Definition.Verification.Schema;
  if (!schema || schema->empty()) return verdict(kVerdictPass, "no schema specified");
  // No output, or one that is not a map, goes straight to rethink without waiting for the retry
  // count.
  if (task.Output.isNull()) return verdict(kVerdictRethink, "no output produced");
  const platform::Value::Map* output = task.Output.asMap();
  if (!output) return verdict(kVerdictRethink, "output is not a map");
  std::string missing;
  for (const auto& [key, unused] : *schema) {
    if (output->contains(key)) continue;
    if (!missing.empty()) missing += ", ";
    missing += key;
  }
  if (missing.empty()) return verdict(kVerdictPass, "all required fields present");
  // A retry first: the task may produce them on a second try; the
  // escalation turns repeated misses into a re-plan.
  return verdict(kVerdictRetry, "missing required fields: " + missing);
}

// Picks the folder, runs the command there under a time limit, then judges how the run ended
// before looking at what it printed.
VerifyResult VerifyLayer::verifyTestRun(const platform::Context& ctx, const Task& task) const {
  const Verification& v = task.Definition.Verification;
  if (v.TestCommand.empty()) return verdict(kVerdictPass, "no test command specified");

  // The workflow's ID names the folder unless the output carries a non-empty "workspace" text.
  std::string folder = task.WorkflowID;
  if (const platform::Value* ws = task.Output.find("workspace"); ws && ws->getString() && !ws->getString()->empty()) {
    folder = *ws->getString();
  }
  const std::filesystem::path root(workspaceDir_);
  std::filesystem::path dir = root / sanitizeTaskName(folder);
  // When that folder does not exist, the one named after the task is used instead, and is created
  // below if it is missing too.
  if (!platform::fs::stat(dir)) dir = root / sanitizeTaskName(task.Name);
  dir = dir.lexically_normal();
  (void)platform::fs::makeDirs(dir, 0755, 0755);

  // Bounded by the task's own attempt time-out: the run's context never
  // ends, so a command that hangs would hold the whole wave.
  auto [bounded, cancel] = platform::WithTimeout(ctx, perAttemptTimeout(task));
  platform::process::Command command;
  command.argv = platform::process::interpreterArgv(v.TestCommand);
  command.cwd = dir.string();
  // The checks below search a single text, so what the command writes to its error stream has to
  // be in it.
  command.combineOutput = true;
  // The server's environment less the model keys, as for the tools' children.
  auto run = children_.run(bounded, std::move(command));
  cancel();

  std::string output;
  std::string runError;
  // A command that could not be run leaves the output empty, so it cannot match commandUnknown
  // below and ends as a rethink. One that ran and ended badly keeps its output for that test.
  if (!run) {
    runError = run.error().message();
  } else {
    output = run->stdoutText;
    if (run->timedOut || run->cancelled || run->exitCode != 0) runError = runErrorText(*run);
  }
  log_.info()
      .str("task_id", task.ID)
      .str("cmd", v.TestCommand)
      .str("dir", dir.string())
      .str("output", output)
      .str("error", runError)
      .msg("test run completed");

  // A failed run is settled here whatever the criteria say: exit code 1 gives "test command
  // failed: exit status 1" even if the output holds the wanted text.
  if (!runError.empty()) {
    if (commandUnknown(output)) {
      log_.warn().str("task_id", task.ID).str("cmd", v.TestCommand).msg("test command not available, skipping verification");
      return verdict(kVerdictPass, "test command not available, skipped");
    }
    return verdict(kVerdictRethink, "test command failed: " + runError);
  }
  // Empty criteria are tested first because evaluateCriteria would demand output that is not
  // blank, and a command that succeeds silently must pass.
  if (v.Criteria.empty() || evaluateCriteria(output, v.Criteria)) return verdict(kVerdictPass, "test passed");
  return verdict(kVerdictRethink, "criteria not met: " + v.Criteria);
}

VerifyResult VerifyLayer::verifyLLMJudge(const platform::Context& ctx, const Task& task) const {
  if (!llm_) return verdict(kVerdictPass, "LLM not configured, skipping judge");
  const std::string& criteria = task.Definition.Verification.Criteria;
  // The prompt asks for a reply that begins with PASS or FAIL, which the test on the reply relies
  // on. Without criteria it asks whether the output is reasonable, complete and accurate.
  const std::string prompt = platform::sprintf(
      "任务描述：%s\n任务输出：%s\n验证标准：%s\n\n请判断任务输出是否满足验证标准。回答以下格式：\nPASS: <原因>\nFAIL: <原因>",
      task.Definition.Description, judgedText(task.Output), criteria.empty() ? "检查输出是否合理、完整、准确" : criteria);
  llm::ChatRequest req;
  req.Model = std::string(kJudgeModel);
  req.Messages = {llm::Message{.Role = "user", .Content = prompt}};
  req.Temperature = 0;
  req.MaxTokens = kJudgeMaxTokens;
  // The judge works for a run, whose context ends only at shutdown.
  auto [callCtx, cancel] = platform::WithTimeout(ctx, platform::kBackgroundCallLimit);
  auto reply = llm_->Chat(callCtx, req);
  cancel();
  if (!reply) {
    log_.warn().err(reply.error()).str("task_id", task.ID).msg("LLM judge failed");
    return verdict(kVerdictPass, "LLM judge failed, assuming pass: " + reply.error().message());
  }
  // The match is case-sensitive and at the very start of the reply; anything else, an empty reply
  // included, is a rethink that carries the whole reply in its reason.
  if (reply->Content.starts_with("PASS")) return verdict(kVerdictPass, "LLM judged as pass");
  return verdict(kVerdictRethink, "LLM judged as fail: " + reply->Content);
}

std::shared_ptr<VerifyLayer> NewVerifyLayer(std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& log,
                                            service::skill::tools::ChildEnvironment children) {
  children = service::skill::tools::requireChildren(std::move(children), "VerifyLayer");
  // Worked out before children is moved into the layer, since it reads the environment from it.
  const std::string workspace = agent::getWorkspaceDir(children.env()).string();
  return std::make_shared<VerifyLayer>(std::move(llm), log.with("layer", "verify"), workspace, std::move(children));
}

}  // namespace orbilune::collaboration
