/*
 * Classifies chat text with fixed word lists and a few RE2 patterns. NeedsExecution and
 * carriesConfirmationMarker are substring searches, while IsConfirmWord wants the word at an edge
 * or between separators. The patterns are function-local statics, compiled on first use and shared
 * by later calls; nothing else is kept between calls.
 */
#include "internal/collaboration/dialogue_words.h"

#include <re2/re2.h>

#include <array>
#include <memory>
#include <vector>

#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {
namespace {

// Searched for in lower-cased text, so an entry with a capital letter would never match.
constexpr std::array<std::string_view, 48> kWorkPhrases = {
    "帮我",     "请帮我",   "能不能帮我", "帮我做",     "开发",     "实现",       "修复",        "创建",
    "编写",     "制作",     "搭建",       "完成任务",   "做一下",   "处理一下",   "做一个",      "做个",
    "做个小",   "做个网页", "制作网页",   "做个计算器", "制作计算器", "写个",     "写一个",      "写个小",
    "做个页面", "做个功能", "implement",  "build",      "create",   "fix",        "write",       "refactor",
    "run",      "execute",  "deploy",     "test",       "do it",    "make it",    "get it done", "make a",
    "build a",  "create a", "implement a", "web app",   "webpage",  "web page",   "calculator",  "todo app"};

constexpr std::array<std::string_view, 3> kLongWorkWords = {"项目", "功能", "模块"};

constexpr std::array<std::string_view, 34> kConfirmWords = {
    "是",    "是的",  "好",    "好的",  "开始",  "执行",    "开始执行", "确认",    "确认执行",
    "y",     "yes",   "ok",    "execute", "confirm", "选a", "选b",      "选c",     "选d",
    "选e",   "选项a", "选项b", "选项c", "选项d", "选项e",   "选A",      "选B",     "选C",
    "选D",   "选E",   "选项A", "选项B", "选项C", "选项D",   "选项E"};

// The first and last markers repeat wording that the clarification prompt asks the model to use; a
// change there needs the same change here.
constexpr std::array<std::string_view, 3> kConfirmationMarkers = {"【任务确认】", "确认执行", "是否开始执行"};

constexpr std::string_view kFullWidthComma = "，";

// One pattern a word, built once. The space after the first group is meant:
// inside a text the word follows a blank that follows a boundary.
const std::vector<std::unique_ptr<RE2>>& confirmEdgePatterns() {
  // Entry i belongs to kConfirmWords[i]. IsConfirmWord pairs the two by index, so the order must
  // stay the same.
  static const std::vector<std::unique_ptr<RE2>> patterns = [] {
    std::vector<std::unique_ptr<RE2>> out;
    for (std::string_view word : kConfirmWords) {
      // "well, ok, go" matches through the comma, the blank, "ok" and the next comma. "said ok
      // then" does not, as the blank before "ok" follows a letter.
      out.push_back(std::make_unique<RE2>("(^|\\s|，|,) " + RE2::QuoteMeta(word) + "($|\\s|，|,)"));
    }
    return out;
  }();
  return patterns;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool endsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

bool confirmsWith(std::string_view text, std::string_view word, const RE2& edge) {
  const std::string w(word);
  if (text == word) return true;
  // The cheap comparisons settle a word at either end; the pattern is run only when they fail.
  if (startsWith(text, w + " ") || startsWith(text, w + std::string(kFullWidthComma))) return true;
  if (endsWith(text, " " + w) || endsWith(text, std::string(kFullWidthComma) + w)) return true;
  return RE2::PartialMatch(text, edge);
}

}  // namespace

bool NeedsExecution(std::string_view text) {
  const std::string_view trimmed = platform::trimSpace(text);
  if (trimmed.empty()) return false;
  const std::string lower = platform::toLowerUnicode(trimmed);
  for (std::string_view phrase : kWorkPhrases) {
    if (lower.contains(phrase)) return true;
  }
  // Counts bytes, not characters. A Chinese character takes three in UTF-8, so 33 of them (99
  // bytes) stop here and 34 (102 bytes) go on to the long-text words.
  if (trimmed.size() <= 100) return false;
  for (std::string_view word : kLongWorkWords) {
    if (trimmed.contains(word)) return true;
  }
  return false;
}

bool IsConfirmWord(std::string_view text) {
  // Lower-cased before trimming, so a blank that only lower-casing shows stays.
  const std::string lowered = platform::toLowerUnicode(text);
  const std::string_view t = platform::trimSpace(lowered);
  // The text is already lower-cased and trimmed, so " B " counts as a pick too.
  if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'e') return true;
  const auto& edges = confirmEdgePatterns();
  for (std::size_t i = 0; i < kConfirmWords.size(); ++i) {
    if (confirmsWith(t, kConfirmWords[i], *edges[i])) return true;
  }
  return false;
}

std::optional<Mention> parseMention(std::string_view text) {
  // "@dev-1 fix it" gives agent "dev-1" and rest "fix it"; a bare "@dev-1" gives nothing, because
  // a blank must follow the name.
  static const RE2 pattern("^@([a-zA-Z0-9_-]+)\\s+(.*)$");
  Mention m;
  if (!RE2::FullMatch(text, pattern, &m.agent, &m.rest)) return std::nullopt;
  return m;
}

std::string stripThinkTags(std::string_view text) {
  // The lazy match keeps text between two blocks: "<think>a</think>Hi<think>b</think>" becomes
  // "Hi". A block that is never closed stays in the text.
  static const RE2 pattern("(?s)<think>.*?</think>");
  std::string out(text);
  RE2::GlobalReplace(&out, pattern, "");
  return out;
}

bool carriesConfirmationMarker(std::string_view reply) {
  for (std::string_view marker : kConfirmationMarkers) {
    if (reply.contains(marker)) return true;
  }
  return false;
}

}  // namespace orbilune::collaboration
