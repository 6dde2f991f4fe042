/*
 * Turns a skill's free-text description into trigger words. An explicit clause wins: its list is
 * split at commas, each item is trimmed, and the items come back as written, case included.
 * Without a clause, or with one that holds only blanks and commas, the whole description goes
 * through the keyword path, which cuts out the clauses, blanks the punctuation and filters the
 * words that remain. The two functions share no state; the compiled patterns are built once, on
 * first use.
 */
#include "internal/service/skill/skill_triggers.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

namespace orbilune::service::skill {
namespace {

constexpr std::size_t kMaxKeywords = 20;

// "to" can never match: shorter words are dropped first.
constexpr std::array<std::string_view, 58> kStopWords = {
    "and",  "the",   "for",  "are",  "but",  "not",  "you",      "all",    "can",     "had",  "her",  "was",
    "one",  "our",   "out",  "day",  "get",  "has",  "him",      "his",    "how",     "its",  "may",  "new",
    "now",  "old",   "see",  "two",  "way",  "who",  "boy",      "did",    "let",     "put",  "say",  "she",
    "too",  "use",   "this", "that", "with", "from", "they",     "will",   "when",    "your", "what", "each",
    "make", "skill", "help", "need", "want", "to",   "generate", "create", "provide", "which"};

std::string_view trim(std::string_view s, std::string_view chars) {
  const auto first = s.find_first_not_of(chars);
  // Text made up only of chars must stop here: substr from npos would throw.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

bool allDigits(std::string_view w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> extractTriggersFromDescription(std::string_view description) {
  static const RE2 kClause(R"re((?i)triggers:\s*["']?([^"']+)["']?)re");
  std::string group;
  if (RE2::PartialMatch(description, kClause, &group)) {
    std::vector<std::string> triggers;
    std::string_view rest = group;
    for (;;) {
      const auto comma = rest.find(',');
      const std::string_view item = trim(trim(rest.substr(0, comma), " \t\n\v\f\r"), "\"'");
      if (!item.empty()) triggers.emplace_back(item);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!triggers.empty()) return triggers;
  }
  return extractKeywordsFromDescription(description);
}

std::vector<std::string> extractKeywordsFromDescription(std::string_view description) {
  static const RE2 kTriggersClause(R"re((?i)triggers:\s*[^.]+\.?\s*)re");
  static const RE2 kNotUseClause(R"re((?i)do\s+not\s+use\s+for[^.]+\.?\s*)re");
  static const RE2 kNotWordOrSpace(R"re([^\w\s])re");
  std::string text(description);
  // Both clauses go before the punctuation does, because their patterns need the colon and the
  // full stop to find where a clause starts and ends.
  RE2::GlobalReplace(&text, kTriggersClause, "");
  RE2::GlobalReplace(&text, kNotUseClause, "");
  // Underscores and digits survive, so "e-mail, mp3" becomes "e mail  mp3" and yields "mail" and
  // "mp3".
  RE2::GlobalReplace(&text, kNotWordOrSpace, " ");

  std::vector<std::string> keywords;
  std::size_t i = 0;
  while (i < text.size() && keywords.size() < kMaxKeywords) {
    const auto start = text.find_first_not_of(" \t\n\v\f\r", i);
    if (start == std::string::npos) break;
    auto end = text.find_first_of(" \t\n\v\f\r", start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    i = end;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // Tested on the lower-cased word, as the stop words are lower case too. A dropped word does
    // not count towards kMaxKeywords.
    if (word.size() < 3 || allDigits(word)) continue;
    if (std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end()) continue;
    keywords.push_back(std::move(word));
  }
  return keywords;
}

}  // namespace orbilune::service::skill
