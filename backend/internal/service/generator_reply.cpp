/*
 * Turns a language model's reply into a generated skill: a YAML definition that must parse, and an
 * optional set of code files. parseLLMOutput drives the work. It has extractYAMLContent try
 * several layouts in a fixed order and hands the text found to the skill parser, and a failure
 * there fails the call. Then extractFilesJSON cuts out the file list and readFileList decodes it,
 * where a failure only leaves the code out. The patterns are compiled once, on first use, and
 * shared by later calls.
 */
#include "internal/service/generator_reply.h"

#include <re2/re2.h>

#include <optional>
#include <vector>

#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service {
namespace {

using platform::trimSpace;

constexpr std::size_t kQuotedReplyBytes = 500;

const RE2& yamlFence() {
  // The flag i also accepts "YAML" in capitals. The lazy group ends at the first closing fence,
  // which must begin a line.
  static const RE2 re(R"re((?is)`{3}yaml\s*\n([\s\S]*?)\n`{3})re");
  return re;
}
const RE2& plainFence() {
  static const RE2 re(R"re((?is)`{3}\s*\n([\s\S]*?)\n---)re");
  return re;
}
const RE2& frontMatter() {
  // Without the m flag, ^ matches only at the very start of the reply, so front matter that
  // follows an introduction is not found here but by yamlFromNameLines.
  static const RE2 re(R"re((?is)^\s*---\s*\n([\s\S]*?)\n---)re");
  return re;
}

// Group `group` of the first match (0: the whole match), or nullopt.
std::optional<std::string_view> firstMatch(std::string_view text, const RE2& re, int group) {
  // Slot 0 holds the whole match, so reading group n takes n + 1 slots.
  std::vector<re2::StringPiece> sub(static_cast<std::size_t>(group) + 1);
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, sub.data(),
                group + 1)) {
    return std::nullopt;
  }
  const auto& m = sub[static_cast<std::size_t>(group)];
  // The view points into the caller's text, which must outlive it.
  return std::string_view(m.data(), m.size());
}

// The trimmed group 1 of the first match, when that is not empty.
std::optional<std::string> trimmedGroup(std::string_view text, const RE2& re) {
  const auto group = firstMatch(text, re, 1);
  if (!group) return std::nullopt;
  const auto trimmed = trimSpace(*group);
  // A block holding only whitespace counts as no match, which lets extractYAMLContent go on to the
  // next layout.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// From the first line starting "name:" (or after a "---" line) up to the
// next "---" or fence line.
std::optional<std::string> yamlFromNameLines(std::string_view reply) {
  std::vector<std::string_view> collected;
  bool inside = false;
  std::size_t start = 0;
  while (start <= reply.size()) {
    const auto end = reply.find('\n', start);
    const auto line = reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // After the last line, start is set past the end to stop the loop. A reply ending in a newline
    // still yields one final empty line.
    start = end == std::string_view::npos ? reply.size() + 1 : end + 1;

    const auto trimmed = trimSpace(line);
    // A bare fence ends the block only once inside it, so a fence opened before the "name:" line
    // is passed over.
    if (trimmed == "```" && inside) break;
    if (trimmed == "---") {
      if (inside) break;
      // The first "---" opens the block and is not collected itself; the next one closes it.
      inside = true;
      continue;
    }
    if (inside) {
      // The untrimmed line is kept, since YAML nests by indentation. For example, "Hi", "name: a",
      // "steps:", "  - b", "---" gives the three lines from "name: a" to "  - b".
      collected.push_back(line);
    } else if (trimmed.starts_with("name:")) {
      collected.push_back(line);
      inside = true;
    }
  }
  if (collected.empty()) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < collected.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += collected[i];
  }
  return std::string(trimSpace(joined));
}

// A JSON array of {filename, content} objects; nullopt when text is not one
// (keys match exactly, else without regard to ASCII case; a null leaves a field empty).
std::optional<std::map<std::string, std::string>> readFileList(std::string_view text) {
  if (!platform::json::isValidJson(text)) return std::nullopt;
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  std::map<std::string, std::string> files;
  // A JSON null reads as an empty list, not as a failure.
  if (doc.is_null()) return files;
  if (!doc.is_array()) return std::nullopt;
  for (const auto& item : doc) {
    if (!item.is_null() && !item.is_object()) return std::nullopt;
    std::string filename;
    std::string content;
    if (item.is_object()) {
      if (!platform::json::readField(item, "filename", filename)) return std::nullopt;
      if (!platform::json::readField(item, "content", content)) return std::nullopt;
    }
    // When a filename repeats, the last entry wins. A null item is stored as empty content under
    // an empty name.
    files[filename] = std::move(content);
  }
  return files;
}

}  // namespace

std::string stripMarkers(std::string_view text) {
  // Each end loses at most one marker: "---a---" becomes "a", while "----" becomes "-". The size
  // is tested again after the first cut, so a lone "---" ends up empty.
  if (text.size() > 2 && text.starts_with("---")) text.remove_prefix(3);
  if (text.size() > 2 && text.ends_with("---")) text.remove_suffix(3);
  return std::string(trimSpace(text));
}

std::string extractYAMLContent(std::string_view reply, const ConsoleLine& console) {
  // The order decides which block wins when a reply holds several: a fence marked yaml comes
  // before the looser forms, and the line scan is last.
  if (auto yaml = trimmedGroup(reply, yamlFence())) return *yaml;
  if (auto yaml = trimmedGroup(reply, plainFence())) return *yaml;
  if (auto yaml = trimmedGroup(reply, frontMatter())) return *yaml;
  if (reply.find("name:") != std::string_view::npos) {
    if (auto yaml = yamlFromNameLines(reply)) return *yaml;
  }
  console(platform::sprintf("[extractYAMLContent] No format matched, content preview: %.100s...\n", reply));
  return {};
}

std::string extractFilesJSON(std::string_view reply) {
  if (const auto marker = reply.find("FILES"); marker != std::string_view::npos) {
    auto rest = trimSpace(reply.substr(marker + 5));
    // Skips the punctuation between the word and the list, so "FILES:\n[...]" starts at the
    // bracket. When nothing follows, rest becomes empty and the test below returns an empty text.
    const auto body = rest.find_first_not_of(": \n");
    rest = trimSpace(body == std::string_view::npos ? std::string_view{} : rest.substr(body));
    // The fenced form is not tried once "FILES" is there.
    if (!rest.starts_with("[")) return {};
    return std::string(rest);
  }
  constexpr std::string_view kJsonFence = "```json";
  if (const auto open = reply.find(kJsonFence); open != std::string_view::npos) {
    auto rest = reply.substr(open + kJsonFence.size());
    // A fence that is never closed runs to the end of the reply.
    if (const auto close = rest.find("```"); close != std::string_view::npos) rest = rest.substr(0, close);
    return std::string(trimSpace(rest));
  }
  return {};
}

platform::Result<GenerateResult> parseLLMOutput(std::string_view reply, const skill::SkillParser& parser,
                                                const ConsoleLine& console) {
  std::string yaml = extractYAMLContent(reply, console);
  if (yaml.empty()) {
    const auto fenced = firstMatch(reply, yamlFence(), 0);
    if (!fenced) {
      std::string quoted(reply.substr(0, kQuotedReplyBytes));
      if (reply.size() > kQuotedReplyBytes) quoted += "...";
      return platform::fail(platform::errorf("no YAML block found in LLM output:\n%s", quoted));
    }
    yaml = stripMarkers(*fenced);
  }

  GenerateResult result;
  auto def = parser.ParseSkillMD(yaml);
  if (!def) return platform::fail(platform::errorf("failed to parse generated SKILL.md: %w", def.error()));
  result.Skill = std::move(*def);
  // Moved only now because the parser above still reads the text.
  result.SkillYAML = std::move(yaml);

  // A file list that does not read leaves the skill without code, not failed.
  if (const auto files = extractFilesJSON(reply); !files.empty()) {
    if (auto code = readFileList(files)) result.Code = std::move(*code);
  }
  return result;
}

}  // namespace orbilune::service
