/*
 * Searches files for a keyword or a regular expression and answers with the first matching line of
 * each file that has one. Execute confines the requested directory to the root, builds a Finder
 * from the parameters, then hands each candidate to consider, which filters by extension, reads
 * the text and asks Finder::firstMatch. The lambdas share matches and total, so the answer is put
 * together only after the walk has ended. The root checks come before any content is read, and
 * reads go through the opened root handle.
 */
#include "internal/service/skill/tools/search_file_tool.h"

#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::skill::tools {

namespace {

constexpr int64_t kDefaultMaxResults = 50;

// The compiler's complaint as the tool words it:
// "error parsing regexp: <what>: `<where>`".
std::string regexError(const RE2& re) {
  std::string_view what;
  switch (re.error_code()) {
    case RE2::ErrorBadEscape: what = "invalid escape sequence"; break;
    case RE2::ErrorBadCharClass: what = "invalid character class"; break;
    case RE2::ErrorBadCharRange: what = "invalid character class range"; break;
    case RE2::ErrorMissingBracket: what = "missing closing ]"; break;
    case RE2::ErrorMissingParen: what = "missing closing )"; break;
    case RE2::ErrorUnexpectedParen: what = "unexpected )"; break;
    case RE2::ErrorTrailingBackslash: what = "trailing backslash at end of expression"; break;
    case RE2::ErrorRepeatArgument: what = "missing argument to repetition operator"; break;
    case RE2::ErrorRepeatSize: what = "invalid repeat count"; break;
    case RE2::ErrorRepeatOp: what = "invalid nested repetition operator"; break;
    case RE2::ErrorBadPerlOp: what = "invalid or unsupported Perl syntax"; break;
    case RE2::ErrorBadUTF8: what = "invalid UTF-8"; break;
    case RE2::ErrorBadNamedCapture: what = "invalid named capture"; break;
    case RE2::ErrorPatternTooLarge: what = "expression too large"; break;
    // Codes without a wording of their own return here with RE2's full message, so the line below
    // runs only with what set.
    default: return "error parsing regexp: " + re.error();
  }
  return platform::sprintf("error parsing regexp: %s: `%s`", what, re.error_arg());
}

// The part of the last element from its last "." on; "" without one.
std::string_view extensionOf(std::string_view name) {
  // "a.tar.gz" gives ".gz", ".bashrc" gives itself whole, and "name." gives ".".
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// What to look for in a line. A set regex wins over keyword, and it must have compiled: Execute
// returns before the first match when it has not.
struct Finder {
  std::unique_ptr<RE2> regex;
  std::string keyword;  // lowered unless the case must agree
  bool caseSensitive = false;

  bool matches(std::string_view line) const {
    // Case is already settled inside the pattern, so caseSensitive is not asked here. The match
    // may lie anywhere in the line.
    if (regex) return RE2::PartialMatch(line, *regex);
    if (caseSensitive) return line.find(keyword) != std::string_view::npos;
    return platform::toLowerUnicode(line).find(keyword) != std::string::npos;
  }

  // The 1-based number and text of the first matching line; line 0 and ""
  // when there is nothing to look for.
  std::optional<std::pair<int64_t, std::string_view>> firstMatch(std::string_view text) const {
    // With neither regex nor keyword, each readable file of the wanted extension counts as a hit,
    // which turns the search into a plain file listing.
    if (!regex && keyword.empty()) return std::pair<int64_t, std::string_view>{0, {}};
    int64_t number = 0;
    size_t from = 0;
    for (bool last = false; !last;) {
      size_t end = text.find('\n', from);
      last = end == std::string_view::npos;
      if (last) end = text.size();
      const std::string_view line = text.substr(from, end - from);
      ++number;
      // The returned view points into text, so the caller must copy it before the content goes
      // away.
      if (matches(line)) return std::pair<int64_t, std::string_view>{number, line};
      from = end + 1;
    }
    return std::nullopt;
  }
};

}  // namespace

platform::Result<platform::Value> SearchFileTool::Execute(const platform::Context& /*ctx*/,
                                                         const std::filesystem::path& callRoot,
                                                         const platform::Value::Map& params) const {
  const std::string searchDir = textParam(params, "search_dir");
  if (searchDir.empty()) return failureResult("缺少search_dir参数");
  const std::string root = callRoot.empty() ? getDefaultWorkspaceRoot(*env_).string() : callRoot.string();
  auto absRoot = absolutePath(root, *env_);
  // A failure to make the root absolute is carried over into resolved, so the one test below
  // reports both kinds of error.
  auto resolved = absRoot ? resolveInRoot(root, searchDir, *env_) : platform::Result<std::filesystem::path>(absRoot);
  if (!resolved) return failureResult(platform::sprintf("无效目录: %v", resolved.error()));
  // Without a workspace root there is no second limit, and each path passes.
  const auto inExtraRoot = [&](const std::filesystem::path& p) {
    return workspaceRoot_.empty() || confineToRoot(p, workspaceRoot_).has_value();
  };
  const auto rel = pathBelowRoot(*resolved, *absRoot);
  if (!rel || !inExtraRoot(*resolved)) return failureResult(std::string(kEditorOutsideRoot));
  // Everything is reached by handle beneath the root; a missing root or
  // directory finds nothing.
  auto opened = platform::fs::Beneath::open(*absRoot);
  // A root that could not be opened becomes a failed start. From here on, a start that holds a
  // value also means that opened does, which the search relies on.
  auto start = opened ? opened->stat(*rel) : platform::Result<platform::fs::FileInfo>(platform::fail(opened.error()));
  if (!start && leavesRoot(start.error())) return failureResult(std::string(kEditorOutsideRoot));

  Finder finder;
  finder.caseSensitive = boolParam(params, "case_sensitive");
  if (const std::string pattern = textParam(params, "regex"); !pattern.empty()) {
    RE2::Options options;
    options.set_log_errors(false);
    // The flag stands at the very front, so it covers all alternatives: "(?i)foo|bar" ignores case
    // in both foo and bar.
    finder.regex = std::make_unique<RE2>(finder.caseSensitive ? pattern : "(?i)" + pattern, options);
    if (!finder.regex->ok()) return failureResult(platform::sprintf("正则表达式错误: %v", regexError(*finder.regex)));
  } else {
    const std::string keyword = textParam(params, "keyword");
    finder.keyword = finder.caseSensitive ? keyword : platform::toLowerUnicode(keyword);
  }
  // Extensions are compared in lower case even when case_sensitive is set. The value needs its
  // dot: "txt" equals no result of extensionOf, while ".TXT" finds "a.txt".
  const std::string extension = platform::toLowerUnicode(textParam(params, "file_extension"));
  int64_t maxResults = intParam(params, "max_results").value_or(0);
  if (maxResults < 1) maxResults = kDefaultMaxResults;

  platform::Value::List matches;
  int64_t total = 0;
  // The content comes through a callback so that a file of the wrong extension is dropped before
  // it is read.
  const auto consider = [&](const std::filesystem::path& path, const platform::fs::FileInfo& info,
                            const std::function<platform::Result<std::string>()>& read) {
    const std::string name = path.filename().string();
    if (!extension.empty() && platform::toLowerUnicode(extensionOf(name)) != extension) return;
    const auto content = read();
    // A file that cannot be read is passed over and does not fail the search.
    if (!content) return;
    const auto hit = finder.firstMatch(*content);
    if (!hit) return;
    // Counted before the limit is tested: with max_results 2 and five matching files, matches
    // holds 2 and total is 5.
    ++total;
    if (static_cast<int64_t>(matches.size()) >= maxResults) return;
    matches.push_back(platform::Value::Map{{"file_path", path.string()},
                                           {"file_name", name},
                                           {"line_number", hit->first},
                                           {"match_line", std::string(hit->second)},
                                           {"file_size", static_cast<int64_t>(info.size)}});
  };

  // False: the search would leave the root.
  const auto search = [&]() -> bool {
    if (!start) return true;
    // search_dir may name a single file, which is then the only candidate.
    if (!start->isDirectory) {
      consider(*resolved, *start, [&] { return opened->readFile(*rel); });
      return true;
    }
    auto dir = opened->openDir(*rel);
    // Tested again because the directory can change between the stat and this open. Any other
    // failure to open it finds nothing.
    if (!dir) return !leavesRoot(dir.error());
    dir->walk([&](const platform::fs::WalkEntry& entry) {
      const auto& info = entry.info();
      if (!info || info->isDirectory) return;
      const std::filesystem::path path = *resolved / entry.rel();
      // A link is read where it leads, and counts only while that stays inside.
      if (info->isSymlink) {
        // The start directory has passed this test already; a link can still lead elsewhere, so it
        // is tested by itself.
        if (!inExtraRoot(path)) return;
        consider(path, *info, [&] { return opened->readFile(joinPath(*rel, entry.rel())); });
        return;
      }
      consider(path, *info, [&] { return entry.read(); });
    });
    return true;
  };
  if (!search()) return failureResult(std::string(kEditorOutsideRoot));
  // Without a hit, matches is a null value and not an empty list, so readers of the answer must
  // accept both.
  return platform::Value::Map{{"success", true},
                              {"matches", matches.empty() ? platform::Value() : platform::Value(std::move(matches))},
                              {"total_count", total}};
}

}  // namespace orbilune::service::skill::tools
