/*
 * Turns a task description into keyword searches over the experience repository and ranks the
 * merged result. GetRelevant cuts the text with extractKeywords, sends each word through Search,
 * keeps one copy per ID, orders them with sortByRelevance and only then cuts to the limit. When
 * that yields no item it falls back to the repository's listing. The ordering needs real times, so
 * the stored text is parsed to UTC seconds and nanoseconds before two items are compared.
 */
#include "internal/service/experience/memory_store.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace orbilune::service::experience {

using model::ExperienceItem;
using platform::Context;
using platform::Result;

namespace {

constexpr int kDefaultSearchLimit = 20;
constexpr int kDefaultRelevantLimit = 10;
// Also bounds how many repository searches one GetRelevant call makes.
constexpr std::size_t kMaxKeywords = 10;

// U+0020, U+000A, U+002C, U+002E, U+3002, U+FF01, U+FF1F, U+FF0C in UTF-8.
// A lead byte never continues another sequence, so a byte match is a rune match.
constexpr std::array<std::string_view, 8> kSeparators = {" ", "\n", ",", ".", "\u3002", "\uff01", "\uff1f", "\uff0c"};

// Byte length of the separator starting at `at`, or 0. Near the end substr returns a shorter
// piece, which cannot equal a longer separator. `at` must not exceed text.size(), or substr
// throws.
std::size_t separatorAt(std::string_view text, std::size_t at) {
  for (std::string_view sep : kSeparators) {
    if (text.substr(at, sep.size()) == sep) return sep.size();
  }
  return 0;
}

// "YYYY-MM-DD HH:MM:SS" with an optional fraction, read as UTC: seconds and
// nanoseconds since the epoch. nullopt for any other text.
std::optional<std::pair<int64_t, int64_t>> parseItemTime(std::string_view s) {
  // The fixed positions read below need all 19 characters of the date and time.
  if (s.size() < 19) return std::nullopt;
  // A non-digit gives -1, which the range checks below refuse.
  auto num = [&](std::size_t at, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
  // Upper bounds of month and day are left to date.ok(), which knows month lengths and leap years:
  // 2025-02-30 passes here and fails there.
  if (y < 0 || mo < 1 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  if (!date.ok()) return std::nullopt;
  int64_t nanos = 0;
  if (s.size() > 19) {
    // Length 20 is a bare point without digits; length 29 holds nine digits, the finest step
    // nanoseconds can express.
    if (s[19] != '.' || s.size() == 20 || s.size() > 29) return std::nullopt;
    // The first digit counts 100,000,000 ns, so ".5" gives 500,000,000 and ".05" gives 50,000,000
    // without padding.
    int64_t scale = 100000000;
    for (std::size_t i = 20; i < s.size(); ++i, scale /= 10) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      nanos += (s[i] - '0') * scale;
    }
  }
  const int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return std::pair<int64_t, int64_t>{days * 86400 + h * 3600 + mi * 60 + se, nanos};
}

// Unreadable text is earlier than any real time.
bool laterThan(const std::string& a, const std::string& b) {
  const auto ta = parseItemTime(a), tb = parseItemTime(b);
  // Two unreadable times also end here, so they tie and neither is moved ahead of the other.
  if (!ta) return false;
  if (!tb) return true;
  return *ta > *tb;
}

}  // namespace

MemoryStore::MemoryStore(std::shared_ptr<repository::ExperienceRepository> repo,
                         std::shared_ptr<completion::LLMProvider> llmProv)
    : repo_(std::move(repo)), llmProv_(std::move(llmProv)) {}

std::shared_ptr<MemoryStore> NewMemoryStore(std::shared_ptr<repository::ExperienceRepository> repo,
                                            std::shared_ptr<completion::LLMProvider> llmProv) {
  return std::make_shared<MemoryStore>(std::move(repo), std::move(llmProv));
}

Result<std::vector<ExperienceItem>> MemoryStore::Search(const Context& ctx, const std::string& query,
                                                        const std::string&, int limit) {
  return repo_->Search(ctx, query, limit <= 0 ? kDefaultSearchLimit : limit);
}

Result<std::vector<ExperienceItem>> MemoryStore::GetRelevant(const Context& ctx, const std::string&,
                                                             const std::string& task, int limit) {
  const std::vector<std::string> keywords = extractKeywords(task);
  if (limit <= 0) limit = kDefaultRelevantLimit;
  std::vector<ExperienceItem> found;
  if (!keywords.empty()) {
    // The added one keeps every share at 1 or more: limit 2 over 10 keywords gives 0 + 1. The
    // shares can add up to more than limit, hence the cut at the end.
    const int each = limit / static_cast<int>(keywords.size()) + 1;
    for (const std::string& keyword : keywords) {
      auto hits = Search(ctx, keyword, "", each);
      if (!hits) continue;  // one failed keyword does not sink the others
      for (auto& hit : *hits) {
        const bool seen =
            std::any_of(found.begin(), found.end(), [&](const ExperienceItem& e) { return e.ID == hit.ID; });
        if (!seen) found.push_back(std::move(hit));
      }
    }
  }
  // Also reached when every keyword search failed, so an error gets to the caller only from this
  // listing.
  if (found.empty()) return repo_->ListByType(ctx, "", limit);
  sortByRelevance(found);
  if (found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
  return found;
}

std::vector<std::string> extractKeywords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0, at = 0;
  auto take = [&](std::size_t end) {
    // The length is in bytes: "a" is dropped, while a single three-byte Chinese character stays.
    if (end - start > 1 && words.size() < kMaxKeywords) words.emplace_back(text.substr(start, end - start));
  };
  while (at < text.size()) {
    if (const std::size_t n = separatorAt(text, at)) {
      take(at);
      at += n;
      start = at;
    } else {
      ++at;
    }
  }
  // The last word has no separator behind it, so it is taken here; empty text gives length 0 and
  // adds nothing.
  take(text.size());
  return words;
}

void sortByRelevance(std::vector<ExperienceItem>& items) {
  // Written as i + 1 because size() - 1 would wrap around on an empty list.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const bool swap = items[j].Frequency > items[i].Frequency ||
                        (items[j].Frequency == items[i].Frequency && laterThan(items[j].LastUpdated, items[i].LastUpdated));
      // Exchanging at once decides how ties end up: frequencies A1, B1, C2 become C, B, A, where a
      // stable sort would give C, A, B.
      if (swap) std::swap(items[i], items[j]);
    }
  }
}

}  // namespace orbilune::service::experience
