/*
 * Reviews a generated skill in three passes that all add to one issue list: rules on the
 * definition, pattern checks on the code, and a request to the model. The passes do not stop each
 * other, so the model is asked even when the rules have already objected, and one verdict carries
 * the findings of all three. The model's reply is trimmed of fences and read as a JSON array of
 * strings. Every issue weighs the same, and a single one makes the verdict fail.
 */
#include "internal/service/skill/skill_critic.h"

#include <re2/re2.h>

#include <array>
#include <optional>

#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill {
namespace {

// The regex text serves twice: it is compiled for matching and quoted beside desc in the issue, so
// a change to it also changes what the reader of a verdict sees.
struct dangerousPattern {
  std::string_view desc;
  std::string_view regex;
};

// In these patterns a dot does not match a line break, so the parts joined by .* must stand on one
// line. The array size is written out and has to change along with the entries.
constexpr std::array<dangerousPattern, 7> kDangerousPatterns = {{
    {"exec.Command with user input", R"re(exec\.Command\s*\(\s*.*(?:os\.Args|os\.Getenv\(.*(?:PASS|SECRET|KEY|TOKEN)))re"},
    {"os.Remove/Truncate on variable path", R"re(os\.(Remove|Truncate)\s*\(\s*\w+)re"},
    {"sql query with string concatenation", R"re((?i)(SELECT|INSERT|UPDATE|DELETE).*\+)re"},
    {"exec with shell=true", R"re(exec\.Command.*Shell.*true)re"},
    {"os.OpenFile with O_WRONLY+O_CREATE", R"re(os\.OpenFile.*O_WRONLY.*O_CREATE)re"},
    {"io.Copy to unknown destination", R"re(io\.Copy\()re"},
    {"os.MkdirAll on variable path", R"re(os\.MkdirAll\s*\(\s*\w+)re"},
}};

const std::vector<std::unique_ptr<RE2>>& compiledPatterns() {
  // Compiled once, on first use, and in table order: checkCode relies on index i meaning the same
  // pattern in both containers.
  static const auto kCompiled = [] {
    std::vector<std::unique_ptr<RE2>> out;
    for (const auto& p : kDangerousPatterns) {
      out.push_back(std::make_unique<RE2>(re2::StringPiece(p.regex.data(), p.regex.size())));
    }
    return out;
  }();
  return kCompiled;
}

bool isAcceptedHandler(std::string_view handler) {
  // The match is exact and case-sensitive, so an empty handler or "Web_Search" is refused.
  return handler == "file_reader" || handler == "code_executor" || handler == "shell_command" ||
         handler == "web_search";
}

std::string codeFilesSummary(const std::map<std::string, std::string>& code) {
  std::string out;
  // The map iterates in name order, so the same files give the same prompt text whatever order
  // they were added in.
  for (const auto& [name, content] : code) {
    if (!out.empty()) out += "\n\n";
    out += platform::sprintf("=== %s ===\n%s", name, content);
  }
  return out;
}

// The YAML and the code are inserted as they are, and the answer format comes last. It asks for a
// bare array of strings, the one shape readIssueList accepts apart from null, so the two must
// change together.
std::string reviewPrompt(const std::string& skillYAML, const std::string& summary) {
  std::string p;
  p += "你是一个 OpenClaw 技能框架的安全和代码质量审查员。\n\n";
  p += "请审查以下生成的技能和代码。返回一个 JSON 数组格式的问题列表（如果没有问题则返回空数组）：\n\n";
  p += "技能 YAML：\n---\n";
  p += skillYAML;
  p += "\n---\n\n";
  p += "代码文件：\n";
  p += summary;
  p += "\n\n";
  p += "检查内容：\n";
  p += "1. 安全问题（SQL注入、命令注入、路径遍历、密钥泄露）\n";
  p += "2. 明显的逻辑错误或缺失空检查\n";
  p += "3. 错误的错误处理\n";
  p += "4. 缺失输入验证\n";
  p += "5. 在错误消息中泄露敏感数据\n\n";
  p += "只返回 JSON 数组，格式如：[\"问题1\", \"问题2\"]";
  return p;
}

// Models like to fence their JSON however they were asked.
std::string_view cleanReply(std::string_view text) {
  // A reply of "```json\n[]\n```" loses the seven-character opening, then the closing fence, and
  // the last trim leaves "[]". The longer opening is tested first, because removing just the three
  // backticks would leave the word json in front of the array. The result is a view into the
  // caller's text, which must outlive it.
  text = platform::trimSpace(text);
  if (text.size() >= 7 && text.starts_with("```json")) text.remove_prefix(7);
  if (text.size() >= 3 && text.starts_with("```")) text.remove_prefix(3);
  if (text.ends_with("```")) text.remove_suffix(3);
  return platform::trimSpace(text);
}

// A JSON array of texts (null: none); nullopt when text is anything else.
std::optional<std::vector<std::string>> readIssueList(std::string_view text) {
  if (!platform::json::isValidJson(text)) return std::nullopt;
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  std::vector<std::string> issues;
  if (doc.is_null()) return issues;
  if (!doc.is_array()) return std::nullopt;
  for (const auto& item : doc) {
    if (item.is_null()) {
      // A null item becomes an empty issue, which still counts against the skill.
      issues.emplace_back();
    } else if (item.is_string()) {
      issues.push_back(item.get<std::string>());
    } else {
      // One item of another kind, such as a number or an object, rejects the whole list, and the
      // caller then reports the raw reply.
      return std::nullopt;
    }
  }
  return issues;
}

}  // namespace

std::vector<std::string> checkSkillDefinition(const orbilune::skill::SkillDefinition& def) {
  // Both patterns are anchored at each end, so the partial match has to cover the full text.
  // "web-fetch2" is kebab-case while "web--fetch" and "Web-fetch" are not; "readFile" is camelCase
  // while "read_file" is not.
  static const RE2 kKebabCase(R"re(^[a-z][a-z0-9]*(-[a-z0-9]+)*$)re");
  static const RE2 kCamelCase(R"re(^[a-z][a-zA-Z0-9]*$)re");
  const auto fits = [](const std::string& text, const RE2& re) { return RE2::PartialMatch(text, re); };

  std::vector<std::string> issues;
  if (def.Name.empty()) issues.emplace_back("skill name is empty");
  // An empty name also fails this pattern and so yields two issues. The same holds for an empty
  // action name below.
  if (!fits(def.Name, kKebabCase)) issues.push_back(platform::sprintf("skill name %q is not valid kebab-case", def.Name));
  if (def.Description.empty()) issues.emplace_back("skill description is empty");
  if (def.Actions.empty()) issues.emplace_back("skill has no actions");
  for (std::size_t i = 0; i < def.Actions.size(); ++i) {
    const auto& action = def.Actions[i];
    if (action.Name.empty()) issues.push_back(platform::sprintf("action[%d]: name is empty", i));
    if (!fits(action.Name, kCamelCase)) {
      issues.push_back(platform::sprintf("action[%d] name %q is not camelCase", i, action.Name));
    }
    if (!isAcceptedHandler(action.Handler)) {
      issues.push_back(platform::sprintf("action[%d]: invalid handler %q", i, action.Handler));
    }
  }
  return issues;
}

std::vector<std::string> checkCode(const std::map<std::string, std::string>& code) {
  const auto& compiled = compiledPatterns();
  std::vector<std::string> issues;
  for (const auto& [name, content] : code) {
    if (content.empty()) {
      issues.push_back(platform::sprintf("file %s: code is empty", name));
      // An empty file gets that one issue, and the text checks are skipped.
      continue;
    }
    // A file gets one issue for each pattern it matches, however often that pattern occurs in it.
    for (std::size_t i = 0; i < kDangerousPatterns.size(); ++i) {
      if (RE2::PartialMatch(content, *compiled[i])) {
        issues.push_back(platform::sprintf("file %s: potential security issue — %s (%s)", name,
                                           kDangerousPatterns[i].desc, kDangerousPatterns[i].regex));
      }
    }
    // Both tests look for plain text over the whole file, so a single "if err != nil" anywhere
    // satisfies the check.
    if (content.contains("err") && !content.contains("if err != nil")) {
      issues.push_back(platform::sprintf("file %s: code references 'err' but may lack error handling", name));
    }
    if (content.contains("TODO") || content.contains("FIXME")) {
      issues.push_back(platform::sprintf("file %s: contains TODO/FIXME — consider removing in production code", name));
    }
  }
  return issues;
}

SkillCritic::SkillCritic(std::shared_ptr<llm::LLMProvider> llm, std::string modelName)
    : llm_(std::move(llm)), modelName_(std::move(modelName)) {}

ReviewVerdict SkillCritic::Review(const platform::Context& ctx, const GenerateResult* result) const {
  if (!result) return {false, {"result is nil"}};
  if (!result->Skill) return {false, {"skill definition is nil"}};

  ReviewVerdict verdict;
  // The null checks above make this dereference valid.
  verdict.Issues = checkSkillDefinition(*result->Skill);
  for (auto& issue : checkCode(result->Code)) verdict.Issues.push_back(std::move(issue));
  for (auto& issue : reviewWithLLM(ctx, *result)) verdict.Issues.push_back(std::move(issue));
  verdict.Passes = verdict.Issues.empty();
  return verdict;
}

std::vector<std::string> SkillCritic::reviewWithLLM(const platform::Context& ctx, const GenerateResult& result) const {
  llm::ChatRequest chat;
  chat.Model = modelName_;
  chat.Messages = {{"user", reviewPrompt(result.SkillYAML, codeFilesSummary(result.Code))}};
  chat.Temperature = kCriticTemperature;
  chat.MaxTokens = kCriticMaxTokens;
  auto reply = llm_->Chat(ctx, chat);
  // The failed request comes back as an issue, so a skill cannot pass while the model is
  // unreachable.
  if (!reply) return {platform::sprintf("llm review failed (non-fatal): %v", reply.error())};

  // cleaned points into reply->Content, so reply has to stay alive until the function returns.
  const auto cleaned = cleanReply(reply->Content);
  if (auto issues = readIssueList(cleaned)) return std::move(*issues);
  // Empty text is not valid JSON and lands here, where it adds no issue; other unreadable text is
  // reported in full.
  if (cleaned.empty()) return {};
  return {platform::sprintf("llm review parse error, raw response: %s", cleaned)};
}

std::shared_ptr<SkillCritic> NewSkillCritic(std::shared_ptr<llm::LLMProvider> llm, std::string modelName) {
  // The fallback is applied here and not in the constructor, so a critic built directly with an
  // empty name sends that empty name.
  if (modelName.empty()) modelName = kCriticFallbackModel;
  return std::make_shared<SkillCritic>(std::move(llm), std::move(modelName));
}

}  // namespace orbilune::service::skill
