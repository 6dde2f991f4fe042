/*
 * Turns a task's name and description into files on disk by asking a language model for JSON, then
 * runs the chosen language's tools over them. ExecuteTaskIn drives the steps in order: confine and
 * open the task folder, generate, write, build. A failure before the build ends the run with Error
 * set. Files are written through a handle on the task folder, while the tools run by path with
 * that folder as their working directory. The only state changed between calls is workspaceDir_,
 * guarded by workspaceMu_.
 */
#include "internal/agent/code_executor.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/agent/code_prompt.h"
#include "internal/service/common/json_text.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/process/process.h"

namespace orbilune::agent {
namespace {

namespace fs = std::filesystem;
namespace pj = platform::json;
using platform::Context;
using platform::Result;

constexpr std::string_view kCodeModel = "MiniMax-M2.7";


std::string trimSpace(std::string_view s) {
  const auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// From the first "{" through the last "}", when the first lies before the last.
std::string cutJson(const std::string& text) {
  // A reply like "Sure: {"a":1} done" is cut to "{"a":1}". Without such a pair, as in "} {", the
  // text is returned whole and the parser reports the error.
  const auto open = text.find('{');
  const auto close = text.rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    return text.substr(open, close - open + 1);
  }
  return text;
}

// The model's decision: a key matches exactly, else without regard to ASCII
// case; unknown keys are ignored; a value of the wrong type fails the decode.
struct Decision {
  std::string action, language, searchQuery, reasoning;
  std::map<std::string, std::string> files;
  std::vector<std::string> questions;
};

// Accepts any JSON value, not just an object; the decoders below check the type.
Result<nlohmann::json> parseObjectText(const std::string& text) {
  auto parsed = service::common::parseJsonLikeGo(text);
  if (!parsed) return platform::fail(pj::syntaxError(text));
  return std::move(*parsed);
}

// A JSON null is an empty decision and not an error, so generateCode moves on to its second
// decode.
Result<Decision> decodeDecision(const nlohmann::json& j) {
  Decision d;
  if (j.is_null()) return d;
  if (!j.is_object()) {
    return platform::fail(platform::sprintf("json: cannot unmarshal %s into Go value of type agent.intelligentResponse",
                                            pj::typeName(j)));
  }
  // All six fields are read before the loop looks at the first result; the error returned is the
  // first in this order.
  for (auto r : {pj::readField(j, "action", d.action), pj::readField(j, "language", d.language),
                 pj::readField(j, "files", d.files), pj::readField(j, "search_query", d.searchQuery),
                 pj::readField(j, "questions", d.questions), pj::readField(j, "reasoning", d.reasoning)}) {
    if (!r) return platform::fail(r.error());
  }
  return d;
}

// Narrower than decodeDecision: a reply with good language and files but a number for "questions"
// fails there and still decodes here.
Result<CodeGeneration> decodeLanguageAndFiles(const nlohmann::json& j) {
  CodeGeneration g;
  if (j.is_null()) return g;
  if (!j.is_object()) {
    return platform::fail(
        platform::sprintf("json: cannot unmarshal %s into Go value of type struct { Language string \"json:\\\"language\\\"\"; "
                          "Files map[string]string \"json:\\\"files\\\"\" }",
                          pj::typeName(j)));
  }
  for (auto r : {pj::readField(j, "language", g.Language), pj::readField(j, "files", g.Files)}) {
    if (!r) return platform::fail(r.error());
  }
  return g;
}

// The task folder made or opened beneath the workspace; "failed to create
// task directory: ..." when it cannot be, or is a symbolic link.
Result<platform::fs::Beneath> openTaskFolder(const fs::path& workspace, const fs::path& taskDir) {
  const auto failed = [](const platform::Error& err) {
    return platform::fail(platform::errorf("failed to create task directory: %v", err));
  };
  // The workspace is made by path, then opened, and only the part below it goes through the
  // handle, where links are refused.
  if (auto made = platform::fs::makeDirs(workspace, 0755, 0755); !made) return failed(made.error());
  auto ws = platform::fs::Beneath::open(workspace);
  if (!ws) return failed(ws.error());
  // The handle takes a relative path: workspace /w and folder /w/Fix_bug give "Fix_bug".
  auto folder = ws->makeDirs(taskDir.lexically_relative(workspace).string(), 0755, platform::fs::Links::Refuse);
  if (!folder && platform::as<platform::fs::LinkMet>(folder.error())) {
    return platform::fail(platform::sprintf("failed to create task directory: %s is a symbolic link", taskDir.string()));
  }
  if (!folder) return failed(folder.error());
  return folder;
}

// p lies in dir or below it, both cleaned lexically.
bool lexicallyWithin(const fs::path& p, const fs::path& dir) {
  // Compares path elements, not characters. Against /w, /w/a gives "a" and passes, /w itself gives
  // "." and passes, and /wx gives "../wx" and fails, though a string prefix test would accept it.
  // No relative path, as between an absolute and a relative one, is empty and fails.
  const auto rel = p.lexically_normal().lexically_relative(dir.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The match is case-sensitive, and an empty result tells runBuild to look at the next entry.
std::string languageOf(std::string_view name) {
  if (endsWith(name, ".go")) return "go";
  if (endsWith(name, ".py")) return "python";
  if (endsWith(name, ".js")) return "javascript";
  if (endsWith(name, ".ts")) return "typescript";
  if (endsWith(name, ".html")) return "html";
  return "";
}

// The files a check runs over: those just written with one of the
// endings, else the folder's own entries with them; sorted.
std::vector<std::string> filesToCheck(const fs::path& taskDir, const std::vector<std::string>& written,
                                      std::initializer_list<std::string_view> endings) {
  const auto fits = [&](std::string_view name) {
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return endsWith(name, e); });
  };
  // Written b.py, a/x.py and c.txt with the ending .py give a/x.py, b.py. The folder is read only
  // when no written file fits, and then just its top level; if it can't be read, the list is
  // empty.
  std::vector<std::string> out;
  for (const auto& w : written) {
    if (fits(w)) out.push_back(w);
  }
  if (out.empty()) {
    if (auto entries = platform::fs::readDir(taskDir)) {
      for (const auto& e : *entries) {
        if (!e.isDirectory && fits(e.name)) out.push_back(e.name);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A tool that ran and exited non-zero has ok false and an empty failure; failure is filled only
// when it didn't start or was stopped.
struct ToolRun {
  bool ok = false;      // started and exited with status 0
  std::string output;   // stdout and stderr as the tool wrote them
  std::string failure;  // why it did not start, or why it was stopped
  bool stopped = false; // killed at the bound or with the task's context
};

}  // namespace

// Works byte by byte and keeps the length: "Fix: a/b" becomes "Fix__a_b". Dots stay, which is why
// ExecuteTaskIn still checks where the folder lies. Different names can meet in one folder, as "a
// b" and "a/b" do in "a_b".
std::string sanitizeFilename(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case ' ':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

namespace {
// Called from the constructor's initializer list, so the child runner is checked before any task
// can need it.
CodeExecutorOptions checkedOptions(CodeExecutorOptions o) {
  o.children = service::skill::tools::requireChildren(std::move(o.children), "CodeExecutor");
  return o;
}
}  // namespace

CodeExecutor::CodeExecutor(std::string workspaceDir, std::shared_ptr<llm::LLMProvider> llm, platform::Logger logger,
                           CodeExecutorOptions options)
    : llm_(std::move(llm)),
      log_(logger.with("component", "code_executor")),
      options_(checkedOptions(std::move(options))),
      workspaceDir_(std::move(workspaceDir)) {}

void CodeExecutor::SetWorkspace(std::string dir) {
  std::lock_guard lock(workspaceMu_);
  workspaceDir_ = std::move(dir);
}

// Returns a copy, since a reference would be read after the lock is gone.
std::string CodeExecutor::workspaceDir() const {
  std::lock_guard lock(workspaceMu_);
  return workspaceDir_;
}

CodeExecutionResult CodeExecutor::ExecuteTask(const Context& ctx, const std::string& name,
                                              const std::string& description) const {
  // The workspace is read once, so a SetWorkspace during the run affects only later tasks.
  return ExecuteTaskIn(ctx, workspaceDir(), name, description);
}

CodeExecutionResult CodeExecutor::ExecuteTaskIn(const Context& ctx, const std::string& workspaceDir,
                                                const std::string& name, const std::string& description) const {
  const auto start = options_.steady->now();
  CodeExecutionResult result;
  // Each exit goes through here to get its duration. It moves result out, so it is called once, as
  // the return value.
  const auto finish = [&]() -> CodeExecutionResult {
    result.DurationMs = options_.steady->millisSince(start);
    return std::move(result);
  };

  const fs::path workspace(workspaceDir);
  // With workspace /w, the name "a/b" gives /w/a_b, while ".." stays as it is and would resolve to
  // /, which the test below refuses.
  const fs::path taskDir = workspace / sanitizeFilename(name);
  // Only a name of two dots survives the sanitizing and climbs out.
  if (!lexicallyWithin(taskDir, workspace) && taskDir.lexically_normal() != workspace.lexically_normal()) {
    result.Error = platform::sprintf("failed to create task directory: %s is outside the workspace %s",
                                     taskDir.string(), workspaceDir);
    return finish();
  }
  // The workspace is the caller's and made by name; the task folder is made
  // or opened by handle beneath it, and is never a link: one would lead the
  // files, the build and the artifact scan wherever it points.
  auto taskFolder = openTaskFolder(workspace, taskDir);
  // The folder is settled before the model is asked, so one that can't be made costs no model
  // call.
  if (!taskFolder) {
    result.Error = taskFolder.error().message();
    return finish();
  }
  auto gen = generateCode(ctx, buildCodePrompt(name, description));
  if (!gen) {
    result.Error = platform::sprintf("code generation failed: %v", gen.error());
    return finish();
  }

  auto written = writeCodeFiles(*taskFolder, taskDir, *gen);
  // Set before the error test, so a write that fails halfway still reports the files already on
  // disk.
  result.FilesCreated = written.paths;
  if (written.error) {
    result.Error = platform::sprintf("failed to write code files: %v", *written.error);
    return finish();
  }

  std::vector<std::string> names;
  // Normalized as writeCodeFiles does it, so "./a.py" becomes "a.py", relative to the folder the
  // tools run in.
  for (const auto& [file, content] : gen->Files) names.push_back(fs::path(file).lexically_normal().string());
  auto build = runBuild(ctx, taskDir, gen->Language, names);
  // Success says that the files were written and the build step was run; what the build found is
  // told by Output and Error.
  result.Success = true;
  result.Output = std::move(build.output);
  result.Error = std::move(build.error);
  return finish();
}

// Reads the reply in up to three ways: as a full decision, as language and files only, and, when
// neither decodes, as a bare HTML page.
Result<CodeGeneration> CodeExecutor::generateCode(const Context& ctx, const std::string& prompt) const {
  if (!llm_) return platform::fail("LLM provider not available");
  llm::ChatRequest req;
  req.Model = std::string(kCodeModel);
  req.Messages = {{.Role = "user", .Content = prompt}};
  req.Temperature = 0.3;
  req.MaxTokens = 8000;
  auto resp = llm_->Chat(ctx, req);
  if (!resp) return platform::fail(resp.error());

  const std::string content = trimSpace(resp->Content);
  log_.debug().i64("contentLen", static_cast<int64_t>(content.size())).msg("LLM raw response");
  const std::string jsonText = cutJson(content);
  const auto parsed = parseObjectText(jsonText);

  if (parsed) {
    if (auto d = decodeDecision(*parsed)) {
      log_.info().str("action", d->action).str("reasoning", d->reasoning).msg("LLM intelligent decision");
      // Asking without questions is not taken as an ask; such a reply is still used if it has
      // files.
      if (d->action == "ask" && !d->questions.empty()) {
        return CodeGeneration{.Action = "ask", .Questions = d->questions, .Reasoning = d->reasoning};
      }
      if (d->action == "search") {
        return CodeGeneration{.Action = "search", .SearchQuery = d->searchQuery, .Reasoning = d->reasoning};
      }
      // The language may be empty here, in which case runBuild guesses it from the file names.
      if (!d->files.empty()) {
        return CodeGeneration{.Language = d->language, .Files = d->files, .Action = "generate", .Reasoning = d->reasoning};
      }
    }
  }

  // Reuses the parsed value, or carries the parser's error on, so that both kinds of failure reach
  // the HTML test below.
  Result<CodeGeneration> plain = parsed ? decodeLanguageAndFiles(*parsed) : platform::fail(parsed.error());
  if (!plain) {
    log_.warn().err(plain.error()).msg("JSON parse failed, trying raw content");
    // Looks at the whole trimmed reply and not at jsonText, since braces in a page's styles or
    // scripts would have made cutJson keep only a piece of it. Text around the page is saved with
    // it.
    if (content.find("<!DOCTYPE") != std::string::npos || content.find("<html") != std::string::npos) {
      return CodeGeneration{.Language = "html", .Files = {{"index.html", content}}, .Action = "generate"};
    }
    return platform::fail(platform::errorf("failed to parse LLM response as JSON: %v", plain.error()));
  }
  // True only when a field other than these two broke the full decode; otherwise the files would
  // have been returned above. Unlike there, the language must be given.
  if (!plain->Language.empty() && !plain->Files.empty()) {
    log_.info().str("language", plain->Language).i64("fileCount", static_cast<int64_t>(plain->Files.size()))
        .msg("code generated");
    plain->Action = "generate";
    return plain;
  }
  // A reply of {"action":"generate"} ends here with language="" files=0.
  return platform::fail(platform::errorf("invalid LLM response: language=%q files=%d", plain->Language,
                                         static_cast<int64_t>(plain->Files.size())));
}

// Stops at the first file that fails; the ones before it stay on disk and in paths.
CodeExecutor::Written CodeExecutor::writeCodeFiles(const platform::fs::Beneath& taskFolder, const fs::path& taskDir,
                                                   const CodeGeneration& gen) const {
  Written out;
  for (const auto& [name, content] : gen.Files) {
    // "a/../b.py" becomes "b.py" and is accepted, while "../x" lands outside the task folder and
    // is refused. Absolute names are tested on their own, because one that points inside the
    // folder would pass the lexical test.
    const fs::path relative = fs::path(name).lexically_normal();
    const fs::path target = (taskDir / relative).lexically_normal();
    // Shared by the lexical test and the handle's Escape error, so both read the same to the
    // caller.
    const auto leaves = [&] { return platform::errorf("failed to write %s: the path leaves the task directory", name); };
    if (fs::path(name).is_absolute() || !lexicallyWithin(target, taskDir)) {
      out.error = leaves();
      return out;
    }
    // Written by handle beneath the task folder: a link inside it leads
    // nowhere outside.
    auto wrote = taskFolder.writeFile(relative.string(), content, {.mode = 0644, .keepMode = false, .makeParents = 0755u});
    if (!wrote) {
      // Null when the error is of another kind, so it is tested before op is read. A failed mkdir
      // concerns a parent folder and is reported with that folder's path.
      const auto* os = platform::as<platform::OsError>(wrote.error());
      if (platform::as<platform::fs::Escape>(wrote.error())) {
        out.error = leaves();
      } else if (os && os->op == "mkdir") {
        out.error = platform::errorf("failed to create directory %s: %w", target.parent_path().string(), wrote.error());
      } else {
        out.error = platform::errorf("failed to write %s: %w", name, wrote.error());
      }
      return out;
    }
    out.paths.push_back(target.string());
    log_.debug().str("file", target.string()).i64("size", static_cast<int64_t>(content.size())).msg("file written");
  }
  return out;
}

CodeExecutor::Build CodeExecutor::runBuild(const Context& ctx, const fs::path& taskDir, std::string language,
                                           const std::vector<std::string>& written) const {
  const std::string dir = taskDir.string();
  if (language.empty()) {
    if (auto entries = platform::fs::readDir(taskDir)) {
      for (const auto& e : *entries) {
        // The first entry with a known ending decides, in the order readDir gives. With none, or
        // an unreadable folder, the language stays empty and no tool is run.
        if (language = languageOf(e.name); !language.empty()) break;
      }
    }
  }

  // Bounded, killed with the task's context, stdin from the null device.
  const auto tool = [&](std::vector<std::string> argv) {
    // Each call gets its own bound, so a Go task that needs both init and build can take up to
    // twice toolTimeout.
    auto [runCtx, cancel] = platform::WithTimeout(ctx, options_.toolTimeout);
    platform::process::Command cmd{.argv = std::move(argv), .cwd = dir, .combineOutput = true};
    // Copied before cmd is moved into the run, because the stop message below names the program.
    const std::string program = cmd.argv.front();
    auto ran = options_.children.run(runCtx, std::move(cmd));
    cancel();
    ToolRun r;
    if (!ran) {
      r.failure = ran.error().message();
      return r;
    }
    r.output = std::move(ran->stdoutText);
    if (ran->timedOut || ran->cancelled) {
      r.stopped = true;
      r.failure = platform::sprintf("%s was stopped: %s", program,
                                    ran->timedOut ? platform::sprintf("no answer within %v", options_.toolTimeout)
                                                  : std::string("the task ended"));
    }
    // A stopped tool is never ok, whatever its exit code.
    r.ok = r.failure.empty() && ran->exitCode == 0;
    return r;
  };
  // What a failed step reports: its output, and why it stopped when it was stopped.
  const auto failureText = [](const ToolRun& r) {
    // A compile error gives the output alone, a tool that didn't start gives the reason alone, and
    // one stopped after printing gives both on separate lines.
    if (r.failure.empty()) return r.output;
    return r.output.empty() ? r.failure : r.output + "\n" + r.failure;
  };

  if (language == "go") {
    // A go.mod from the model or an earlier run is kept; only without one is a module named hello
    // set up, which the build then needs.
    if (!platform::fs::stat(taskDir / "go.mod")) {
      const ToolRun init = tool({"go", "mod", "init", "hello"});
      if (!init.ok) return {"", platform::sprintf("go mod init failed: %s", failureText(init))};
    }
    const ToolRun build = tool({"go", "build", "-o", "output"});
    if (!build.ok) return {"", failureText(build)};
    return {"Go build successful, binary in: " + dir, ""};
  }
  if (language == "html") return {"HTML file ready at: " + dir, ""};
  if (language == "python") {
    const auto files = filesToCheck(taskDir, written, {".py"});
    if (!files.empty()) {
      // All files go into one run, so a single bad one fails the step; with no files nothing is
      // run.
      std::vector<std::string> argv{"python3", "-m", "py_compile"};
      argv.insert(argv.end(), files.begin(), files.end());
      const ToolRun check = tool(std::move(argv));
      if (!check.ok) return {"", failureText(check)};
    }
    return {"Python syntax OK, files in: " + dir, ""};
  }
  if (language == "javascript" || language == "typescript") {
    std::string outputs;
    std::string stopped;
    // Files are checked one by one, and a bad one doesn't end the loop. A syntax error shows only
    // in the collected output, while Error gets the reason of the first check that was stopped.
    for (const auto& file : filesToCheck(taskDir, written, {".js", ".ts"})) {
      const ToolRun check = tool({"node", "--check", file});  // its exit status is the check's verdict, shown as text
      outputs += check.output;
      if (check.stopped && stopped.empty()) stopped = check.failure;
    }
    return {"JavaScript check: " + outputs + "\nFiles in: " + dir, stopped};
  }
  // Other languages are not checked: the files are written and the folder is reported.
  return {"Files created in: " + dir, ""};
}

std::shared_ptr<CodeExecutor> NewCodeExecutor(std::string workspaceDir, std::shared_ptr<llm::LLMProvider> llm,
                                              platform::Logger logger, CodeExecutorOptions options) {
  return std::make_shared<CodeExecutor>(std::move(workspaceDir), std::move(llm), std::move(logger), options);
}

}  // namespace orbilune::agent
