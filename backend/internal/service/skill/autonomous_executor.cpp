/*
 * Works on a task in rounds of attempt, diagnosis and recovery until an attempt succeeds, an error
 * is judged unrecoverable, the context ends or the attempts run out. ExecuteTask drives the loop:
 * executeAttempt uses a matching skill or else asks the model for code, analyzeError turns a
 * failure into a suggested action, determineRecoveryAction maps that to a step and applyRecovery
 * carries it out. Model replies pass through extractJSONFromLLMResponse and then a typed reader.
 * When the model gives no usable diagnosis, the text rules in heuristicAnalysis take over.
 */
#include "internal/service/skill/autonomous_executor.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/service/common/json_text.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill {
namespace {

using platform::containsAny;
using platform::Context;
using platform::Error;
using platform::Result;
using SteadyClock = std::chrono::steady_clock;

constexpr double kCodeTemperature = 0.3;
// Bounds the whole JSON reply, file contents included. A reply cut off at the limit tends to lose
// its closing brace, and then extraction or parsing fails and the attempt counts as failed.
constexpr int64_t kCodeMaxTokens = 4096;
constexpr double kAnalysisTemperature = 0.1;
constexpr int64_t kAnalysisMaxTokens = 512;
constexpr double kDecomposeTemperature = 0.3;
constexpr int64_t kDecomposeMaxTokens = 512;
constexpr std::size_t kLoggedDescriptionBytes = 100;

// The keys named in the prompt are the ones readCodeResult looks up, so a renamed key has to
// change in both places.
std::string codePrompt(const std::string& name, const std::string& description) {
  return "生成代码完成以下任务：\n"
         "\n"
         "任务名称：" + name + "\n"
         "任务描述：" + description + "\n"
         "\n"
         "请返回 JSON 格式：\n"
         "{\n"
         "  \"language\": \"语言类型\",\n"
         "  \"files\": {\"文件名\": \"文件内容\"},\n"
         "  \"explanation\": \"代码说明\"\n"
         "}\n"
         "\n"
         "只返回 JSON，不要其他内容。";
}

// The suggested_action words are compared literally in determineRecoveryAction, and skill_query
// becomes the market search text in applyRecovery. A word added here without a branch there is
// handled as a plain retry.
std::string analysisPrompt(const std::string& description, const std::string& failure) {
  return "分析以下执行错误，给出诊断结果。\n"
         "\n"
         "## 任务描述\n" + description + "\n"
         "\n"
         "## 错误信息\n" + failure + "\n"
         "\n"
         "## 输出格式（JSON）：\n"
         "{\n"
         "  \"root_cause\": \"错误根因\",\n"
         "  \"category\": \"missing_skill | code_error | env_error | timeout | unknown\",\n"
         "  \"recoverable\": true/false,\n"
         "  \"suggested_action\": \"install_skill | retry | fix_code | decompose | abort\",\n"
         "  \"skill_query\": \"如果需要技能，填写搜索关键词\"\n"
         "}\n"
         "\n"
         "只返回 JSON。";
}

// decomposeTask reads the "subtasks" key of an object, so the answer must keep that wrapper; a
// bare array is rejected by readObject.
std::string decomposePrompt(const std::string& description) {
  return "分解以下复杂任务为多个简单子任务，返回 JSON 数组格式：\n"
         "{\n"
         "  \"subtasks\": [\"子任务1\", \"子任务2\", ...]\n"
         "}\n"
         "\n"
         "规则：\n"
         "- 每个子任务应该可以独立执行\n"
         "- 子任务数量 2-5 个\n"
         "- 只返回 JSON，不要其他内容\n"
         "\n"
         "任务：" + description + "\n"
         "\n"
         "JSON：";
}

// The JSON text as one object, read the way a struct decode reads it.
Result<nlohmann::json> readObject(const std::string& text, std::string_view typeName) {
  // The parser hands back no reason for a failure, so the message is made from the text by
  // syntaxError.
  auto parsed = common::parseJsonLikeGo(text);
  if (!parsed) return platform::fail(platform::json::syntaxError(text));
  // A null passes as well as an object, while an array, string or number is an error. typeName
  // appears only in that error's text.
  if (!parsed->is_object() && !parsed->is_null()) {
    return platform::fail(platform::sprintf("json: cannot unmarshal %s into Go value of type %s",
                                            platform::json::typeName(*parsed), typeName));
  }
  return std::move(*parsed);
}

// The braced list is evaluated in full, left to right, before this runs. So every field is read
// even after one has failed, and the failure returned is the first in list order.
Result<void> firstFailure(std::initializer_list<Result<void>> reads) {
  for (const auto& r : reads) {
    if (!r) return r;
  }
  return {};
}

// On a failure the partly filled result is dropped, so callers get either all fields read without
// error or none. "Output" is read too, although codePrompt does not ask for it.
Result<CodeGenerationResult> readCodeResult(const std::string& text) {
  auto obj = readObject(text, "service.CodeGenerationResult");
  if (!obj) return platform::fail(obj.error());
  CodeGenerationResult out;
  using platform::json::readField;
  if (auto r = firstFailure({readField(*obj, "language", out.Language), readField(*obj, "files", out.Files),
                             readField(*obj, "explanation", out.Explanation), readField(*obj, "Output", out.Output)});
      !r) {
    return platform::fail(r.error());
  }
  return out;
}

Result<ErrorAnalysisResult> readAnalysis(const std::string& text) {
  auto obj = readObject(text, "service.ErrorAnalysisResult");
  if (!obj) return platform::fail(obj.error());
  ErrorAnalysisResult out;
  using platform::json::readField;
  if (auto r = firstFailure({readField(*obj, "root_cause", out.RootCause), readField(*obj, "category", out.Category),
                             readField(*obj, "recoverable", out.Recoverable),
                             readField(*obj, "suggested_action", out.SuggestedAction),
                             readField(*obj, "skill_query", out.SkillQuery)});
      !r) {
    return platform::fail(r.error());
  }
  return out;
}

// ASCII lower-casing keeps every byte where it was, so a position found in
// the copy is a position in the original.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text's words between runs of Unicode white space.
std::vector<std::string_view> fields(std::string_view s) {
  // The views point into s, so the text passed in must outlive the result.
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < s.size();) {
    const auto r = platform::decodeRune(s.substr(at));
    // Bytes that do not decode count as part of a word, so broken UTF-8 neither splits a word nor
    // gets lost.
    const bool space = r.valid && platform::isSpace(r.rune);
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    at += r.width;
  }
  // A word that reaches the end of the text has no space after it to close it, so it is added
  // here.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
  const auto first = s.find_first_not_of(chars);
  // Text made up only of chars, or empty, ends here. Past this point at least one other character
  // exists, so find_last_not_of is sure to find one.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::string loggedDescription(const std::string& description) {
  if (description.size() <= kLoggedDescriptionBytes) return description;
  return description.substr(0, kLoggedDescriptionBytes) + "...";
}

}  // namespace

// The first matching group wins, so the order matters: "module not found after timeout" is a
// missing_skill and not a timeout. Only the permission group is unrecoverable, which ends the loop
// in ExecuteTask. Text that matches no group is returned as its own root cause, with a retry.
ErrorAnalysisResult heuristicAnalysis(std::string_view failure) {
  const std::string lower = platform::toLowerUnicode(failure);
  if (containsAny(lower, {"not found", "command not found", "module not found", "import error", "cannot find module",
                          "no such file"})) {
    // The query may be empty, for instance for "no such file", from which extractMissingTool takes
    // no name. applyRecovery then neither searches the market nor builds a skill.
    return {"缺少必要的工具或模块", "missing_skill", true, "install_skill", extractMissingTool(failure)};
  }
  if (containsAny(lower, {"syntax error", "compile error", "unexpected token", "undefined"})) {
    return {"代码语法或编译错误", "code_error", true, "fix_code", ""};
  }
  if (containsAny(lower, {"timeout", "timed out"})) return {"执行超时", "timeout", true, "decompose", ""};
  if (containsAny(lower, {"permission denied", "access denied"})) return {"权限不足", "env_error", false, "abort", ""};
  return {std::string(failure), "unknown", true, "retry", ""};
}

// Returns the name in the spelling of the original message, because it is cut from failure and not
// from the lower-cased copy. An empty string means that no known wording was found.
std::string extractMissingTool(std::string_view failure) {
  const std::string lower = asciiLower(failure);
  if (const auto at = lower.find(": command not found"); at != std::string::npos && at > 0) {
    // In "bash: foo: command not found" the text before the marker is "bash: foo", and its last
    // word, "foo", is the tool.
    const auto words = fields(failure.substr(0, at));
    return words.empty() ? std::string() : std::string(words.back());
  }
  for (std::string_view marker : {"cannot find module", "no module named"}) {
    const auto at = lower.find(marker);
    if (at == std::string::npos) continue;
    // Trimming removes the opening quote, then the name ends at the next space or quote. "No
    // module named 'yaml' in x" leaves "yaml' in x" and gives "yaml".
    const std::string_view rest = trimChars(failure.substr(at + marker.size()), " '\"");
    return std::string(rest.substr(0, rest.find_first_of(" '\"")));
  }
  return "";
}

// attemptIndex counts from 0, so "fix_code" means fix_and_retry after the first and second
// attempts and decompose from the third on. Any other word, "abort" and an empty one included,
// becomes a retry; stopping is decided earlier, by Recoverable in ExecuteTask.
RecoveryChoice determineRecoveryAction(const ErrorAnalysisResult& analysis, int attemptIndex) {
  const std::string& s = analysis.SuggestedAction;
  if (s == "retry") return {"retry", "重试执行"};
  if (s == "fix_code") {
    if (attemptIndex < 2) return {"fix_and_retry", "修复代码后重试"};
    return {"decompose", "将复杂任务分解为简单步骤"};
  }
  if (s == "decompose") return {"decompose", "将任务分解为更小的子任务"};
  if (s == "install_skill") return {"install_skill", platform::sprintf("需要安装技能: %s", analysis.SkillQuery)};
  return {"retry", "尝试重新执行"};
}

// Cuts from the first opening to the last closing bracket, which drops prose and code fences
// around the JSON. Nothing is parsed here: a reply holding {"a":1} and {"b":2} yields one span
// over both, and the reader then reports a syntax error.
std::optional<std::string> extractJSONFromLLMResponse(std::string_view reply) {
  const std::string_view text = platform::trimSpace(reply);
  // Braces are tried before square brackets, so [{"a":1}] yields {"a":1}. An array is returned
  // only if no brace pair is found in order.
  for (const auto& [open, close] : std::array<std::pair<char, char>, 2>{{{'{', '}'}, {'[', ']'}}}) {
    const auto first = text.find(open);
    const auto last = text.rfind(close);
    if (first != std::string_view::npos && last != std::string_view::npos && first < last) {
      return std::string(text.substr(first, last - first + 1));
    }
  }
  return std::nullopt;
}

// Triggers are tried first, as substrings of the task without regard to case. After that, one
// longer word of the task found anywhere in the skill's description is enough.
bool skillMatchesTask(const std::vector<std::string>& triggers, std::string_view skillDescription,
                      std::string_view taskDescription) {
  const std::string task = platform::toLowerUnicode(taskDescription);
  for (const auto& t : triggers) {
    if (task.find(platform::toLowerUnicode(t)) != std::string::npos) return true;
  }
  const std::string skill = platform::toLowerUnicode(skillDescription);
  for (const auto word : fields(task)) {
    // The size is in bytes: "run" is passed over and "runs" is compared. A Chinese character
    // usually takes three bytes in UTF-8, so a single one is passed over and two together are
    // compared.
    if (word.size() > 3 && skill.find(word) != std::string::npos) return true;
  }
  return false;
}

AutonomousExecutor::AutonomousExecutor(std::shared_ptr<SkillSystem> skillSystem,
                                       std::shared_ptr<const SkillGenerator> skillGenerator,
                                       std::shared_ptr<const MarketInstaller> skillInstaller,
                                       std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& logger,
                                       AutonomousExecutorOptions options)
    : skillSystem_(std::move(skillSystem)),
      skillGenerator_(std::move(skillGenerator)),
      skillInstaller_(std::move(skillInstaller)),
      llm_(std::move(llm)),
      logger_(logger.with("component", "autonomous_executor")),
      options_([&] {
        // A pause of the caller's own must return true when the context ended during the wait,
        // since ExecuteTask treats true as cancelled.
        if (!options.pause) {
          options.pause = [](const Context& ctx, std::chrono::milliseconds d) { return ctx.waitFor(d); };
        }
        options.clock = platform::requireClock(std::move(options.clock), "AutonomousExecutor");
        return std::move(options);
      }()) {}

// Durations use the steady clock, which adjustments of the system time do not move, while the
// start times come from options_.clock. A replaced clock therefore has no effect on durations.
int64_t AutonomousExecutor::elapsedMs(SteadyClock::time_point since) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

AutonomousResult AutonomousExecutor::ExecuteTask(const Context& ctx, const std::string& taskName,
                                                 const std::string& taskDescription) const {
  const auto started = SteadyClock::now();
  AutonomousResult result;
  result.TaskName = taskName;
  result.StartTime = options_.clock->now();
  logger_.info().str("task", taskName).str("description", loggedDescription(taskDescription)).msg(
      "starting autonomous execution");

  // Moves result out, so each use must return its value at once and not touch result again.
  const auto cancelled = [&] {
    result.Success = false;
    result.Error = "context cancelled";
    result.DurationMs = elapsedMs(started);
    return std::move(result);
  };

  for (int i = 0; i < maxSelfHealingAttempts_; ++i) {
    // Checked before each attempt, so a context that has already ended starts no skill and no
    // model call.
    if (ctx.isDone()) return cancelled();
    const int number = i + 1;
    logger_.info().str("task", taskName).i64("attempt", number).msg("execution attempt");
    AutonomousAttempt attempt;
    attempt.AttemptNumber = number;
    attempt.StartTime = options_.clock->now();
    const auto attemptStarted = SteadyClock::now();
    AttemptOutcome outcome = executeAttempt(ctx, taskName, taskDescription);
    attempt.DurationMs = elapsedMs(attemptStarted);
    attempt.ExecutionOutput = outcome.output;
    attempt.Error = outcome.error;

    // Success needs all three: no error, an output, and the output's own flag. A skill that ran
    // and failed comes back as an output with Success false and goes on to the analysis below.
    if (!outcome.error && outcome.output && outcome.output->Success) {
      logger_.info().str("task", taskName).i64("attempt", number).msg("task completed successfully");
      result.Attempts.push_back(std::move(attempt));
      result.Success = true;
      result.Output = outcome.output->Output;
      result.FilesCreated = outcome.output->FilesCreated;
      result.DurationMs = elapsedMs(started);
      result.TotalAttempts = number;
      return result;
    }

    // An attempt that could not run at all has its message in error; one that ran and failed has
    // it in output. The substitute text below gives the analysis something to work on when both
    // are empty.
    std::string failure = outcome.error ? outcome.error->message() : outcome.output ? outcome.output->Error : "";
    if (failure.empty()) failure = "unknown error";
    logger_.warn().str("task", taskName).i64("attempt", number).str("error", failure).msg(
        "execution failed, analyzing error");

    const ErrorAnalysisResult analysis = analyzeError(ctx, taskDescription, failure);
    logger_.info()
        .str("task", taskName)
        .str("category", analysis.Category)
        .str("action", analysis.SuggestedAction)
        .boolean("recoverable", analysis.Recoverable)
        .msg("error analyzed");
    // Decided before the action is looked at, so an analysis marked unrecoverable stops the loop
    // even if it suggests a retry.
    if (!analysis.Recoverable) {
      logger_.warn().str("reason", "error marked as unrecoverable").msg("giving up on task");
      break;
    }

    const RecoveryChoice recovery = determineRecoveryAction(analysis, i);
    logger_.info()
        .str("task", taskName)
        .str("recovery_action", recovery.Action)
        .str("recovery_desc", recovery.Description)
        .msg("applying recovery");
    attempt.ErrorMessage = failure;
    attempt.ErrorAnalysis = analysis;
    attempt.RecoveryAction = recovery.Action;
    attempt.RecoveryDescription = recovery.Description;
    // The outcome is only recorded. A recovery that failed does not end the loop, and the next
    // attempt runs all the same.
    attempt.RecoverySuccess = applyRecovery(ctx, recovery.Action, taskDescription, analysis);
    result.Attempts.push_back(std::move(attempt));

    // The wait grows with each round: 500 ms after the first attempt, 800 ms after the second,
    // 1100 ms after the third.
    if (options_.pause(ctx, std::chrono::milliseconds(500 + 300 * i))) return cancelled();
  }

  result.Success = false;
  result.Error = platform::sprintf("failed after %d attempts", maxSelfHealingAttempts_);
  result.TotalAttempts = maxSelfHealingAttempts_;
  result.DurationMs = elapsedMs(started);
  logger_.error().str("task", taskName).i64("attempts", maxSelfHealingAttempts_).msg("autonomous execution failed");
  return result;
}

// The error field is set only when there is neither a fitting skill nor a model. Failures of a
// skill or of code generation travel inside the output instead.
AutonomousExecutor::AttemptOutcome AutonomousExecutor::executeAttempt(const Context& ctx, const std::string& name,
                                                                      const std::string& description) const {
  if (skillSystem_) {
    const auto skills = skillSystem_->List();
    if (!skills.empty()) {
      logger_.debug().str("task", name).i64("skill_count", static_cast<int64_t>(skills.size())).msg(
          "using available skills");
    }
    for (const auto& s : skills) {
      // The first enabled match in list order is used and its result is final for this attempt;
      // the model is not asked if that skill fails.
      if (s->Enabled && skillMatchesTask(s->Triggers, s->Description, description)) {
        return {executeWithSkill(ctx, s->Name, description), std::nullopt};
      }
    }
  }
  if (llm_) return {generateAndExecuteCode(ctx, name, description), std::nullopt};
  return {std::nullopt, Error("no execution method available")};
}

service::skill::ExecutionOutput AutonomousExecutor::executeWithSkill(const Context& ctx, const std::string& skillName,
                                                              const std::string& description) const {
  // Built-in skills are registered under their names.
  const auto ran = skillSystem_->Execute(ctx, skillName, "execute", {{"task", description}});
  if (!ran) return {.Success = false, .Error = ran.error().message()};
  return {.Success = true, .Output = platform::formatV(*ran)};
}

service::skill::ExecutionOutput AutonomousExecutor::generateAndExecuteCode(const Context& ctx, const std::string& name,
                                                                    const std::string& description) const {
  // The code is written, not run: its file names are what the attempt made.
  const auto code = generateCode(ctx, name, description);
  // The prefix joins the cause from generateCode, as in "code generation failed: no JSON in LLM
  // response", and ExecuteTask passes that text on to the analysis.
  if (!code) return {.Success = false, .Error = "code generation failed: " + code.error().message()};
  service::skill::ExecutionOutput out{.Success = true, .Output = code->Output};
  for (const auto& [file, content] : code->Files) out.FilesCreated.push_back(file);
  return out;
}

// Uses llm_ without checking it, so callers must make sure it is set: executeAttempt, analyzeError
// and decomposeTask each test it before any path leads here.
Result<std::string> AutonomousExecutor::ask(const Context& ctx, std::string prompt, double temperature,
                                            int64_t maxTokens) const {
  llm::ChatRequest req;
  req.Model = kAutonomousModel;
  req.Messages = {{"user", std::move(prompt)}};
  req.Temperature = temperature;
  req.MaxTokens = maxTokens;
  auto resp = llm_->Chat(ctx, req);
  if (!resp) return platform::fail(resp.error());
  return std::move(resp->Content);
}

// Fails in three ways: the chat call fails, the reply holds no bracketed text, or that text does
// not read as the expected object.
Result<CodeGenerationResult> AutonomousExecutor::generateCode(const Context& ctx, const std::string& name,
                                                              const std::string& description) const {
  auto reply = ask(ctx, codePrompt(name, description), kCodeTemperature, kCodeMaxTokens);
  if (!reply) return platform::fail(reply.error());
  const auto text = extractJSONFromLLMResponse(*reply);
  if (!text) return platform::fail("no JSON in LLM response");
  auto code = readCodeResult(*text);
  if (!code) return platform::fail(platform::errorf("parse error: %w", code.error()));
  return code;
}

ErrorAnalysisResult AutonomousExecutor::analyzeError(const Context& ctx, const std::string& taskDescription,
                                                     const std::string& failure) const {
  if (llm_) {
    // The model's word stands as given, fields it left out included.
    if (auto analysis = llmAnalyzeError(ctx, taskDescription, failure)) return *analysis;
  }
  return heuristicAnalysis(failure);
}

Result<ErrorAnalysisResult> AutonomousExecutor::llmAnalyzeError(const Context& ctx,
                                                                const std::string& taskDescription,
                                                                const std::string& failure) const {
  auto reply = ask(ctx, analysisPrompt(taskDescription, failure), kAnalysisTemperature, kAnalysisMaxTokens);
  if (!reply) return platform::fail(reply.error());
  const auto text = extractJSONFromLLMResponse(*reply);
  if (!text) return platform::fail("no JSON in response");
  return readAnalysis(*text);
}

// Every failure, a missing model included, gives an empty list and no error. applyRecovery uses
// only the count, for its log line.
std::vector<std::string> AutonomousExecutor::decomposeTask(const Context& ctx,
                                                           const std::string& taskDescription) const {
  if (!llm_) return {};
  auto reply = ask(ctx, decomposePrompt(taskDescription), kDecomposeTemperature, kDecomposeMaxTokens);
  if (!reply) return {};
  const auto text = extractJSONFromLLMResponse(*reply);
  if (!text) return {};
  auto obj = readObject(*text, "struct { Subtasks []string }");
  std::vector<std::string> subtasks;
  if (!obj || !platform::json::readField(*obj, "subtasks", subtasks)) return {};
  return subtasks;
}

// True means the recovery step was carried out, not that the task will now succeed. An action not
// named here gives false.
bool AutonomousExecutor::applyRecovery(const Context& ctx, const std::string& action, const std::string& description,
                                       const ErrorAnalysisResult& analysis) const {
  if (action == "retry" || action == "fix_and_retry") return true;
  if (action == "decompose") {
    // The sub-tasks are not run: the next attempt runs the whole task again.
    const auto subtasks = decomposeTask(ctx, description);
    if (!subtasks.empty()) {
      logger_.info().i64("subtask_count", static_cast<int64_t>(subtasks.size())).msg("task decomposed for retry");
    }
    return true;
  }
  if (action != "install_skill") return false;

  const std::string& query = analysis.SkillQuery;
  // A failed installation does not return; it falls through to the generator. Without a query both
  // are skipped and the recovery counts as failed.
  if (skillInstaller_ && !query.empty()) {
    logger_.info().str("query", query).msg("searching skill market");
    // The installed skill is registered, so it can fit the next attempt.
    if (auto installed = skillInstaller_->InstallFromMarket(ctx, query)) {
      logger_.info().str("skill", query).msg("skill installed successfully");
      return true;
    } else {
      logger_.warn().str("skill", query).err(installed.error()).msg("skill installation failed");
    }
  }
  if (skillGenerator_ && !query.empty()) return tryBuildSkill(ctx, query, description);
  return false;
}

// skillName is the analysis's search text, used as the name to ask for; the generator may choose
// another, so the success line logs the name the built skill carries.
bool AutonomousExecutor::tryBuildSkill(const Context& ctx, const std::string& skillName,
                                       const std::string& description) const {
  logger_.info().str("skill_name", skillName).msg("attempting to build skill autonomously");
  const auto built = skillGenerator_->Generate(
      ctx, {.UserDescription = platform::sprintf("Build a skill that can: %s. Skill name: %s", description, skillName),
            .Language = "en"});
  if (!built) {
    logger_.warn().err(built.error()).str("skill_name", skillName).msg("skill generation failed");
    return false;
  }
  // Neither stored nor registered: the built skill cannot serve the next attempt.
  if (!built->Skill) return false;
  logger_.info().str("skill_name", built->Skill->Name).msg("skill built successfully");
  return true;
}

std::shared_ptr<AutonomousExecutor> NewAutonomousExecutor(std::shared_ptr<SkillSystem> skillSystem,
                                                          std::shared_ptr<const SkillGenerator> skillGenerator,
                                                          std::shared_ptr<const MarketInstaller> skillInstaller,
                                                          std::shared_ptr<llm::LLMProvider> llm,
                                                          const platform::Logger& logger) {
  // Passes no options, so the constructor's default pause applies, which waits on the context.
  // Code that needs its own pause or clock has to call the constructor.
  return std::make_shared<AutonomousExecutor>(std::move(skillSystem), std::move(skillGenerator),
                                              std::move(skillInstaller), std::move(llm), logger);
}

}  // namespace orbilune::service::skill
