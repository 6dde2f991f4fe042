/*
 * Turns a tree of Markdown files into a list of personas held in memory and answers searches from
 * that list. loadSouls picks the directory and passes souls_ to loadSoulsFromDirectory, which
 * calls itself for subdirectories and builds each persona from the file's text, its name and its
 * directory's path. ListSouls and hasSoul read only souls_, so they find nothing before a load.
 * There is no lock here: the load has to finish before other threads read.
 */
#include "internal/service/soul/soul_market.h"

#include <array>
#include <utility>

#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/stderr_log.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::soul {

namespace {

// The first matching row wins, so moving a row can change the category of existing personas.
// Keywords must be lower case, since they are sought in a lower-cased path. Keep the size equal to
// the number of rows: a spare row would hold an empty keyword, which matches every path and would
// hide the general category.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kCategories{{
    {"engineering", "工程"},
    {"product", "产品"},
    {"design", "设计"},
    {"marketing", "营销"},
    {"testing", "测试"},
    {"sales", "销售"},
    {"support", "支持"},
    {"finance", "财务"},
    {"hr", "人力资源"},
    {"legal", "法务"},
    {"academic", "学术"},
    {"game", "游戏"},
    {"spatial", "空间计算"},
    {"specialized", "专业领域"},
    {"strategy", "战略"},
    {"paid-media", "付费媒体"},
    {"supply-chain", "供应链"},
}};
constexpr std::string_view kGeneralCategory = "通用";

// Compared with the bare entry name at every depth, exactly and with case, so "Scripts" would
// still be walked.
constexpr std::array<std::string_view, 4> kSkippedDirectories{".git", "scripts", "examples", "integrations"};
// The collection's own documents, not personas.
constexpr std::array<std::string_view, 9> kSkippedFiles{
    "README.md",    "README.zh-TW.md",  "AGENT-LIST.md",      "CATALOG.md",       "CONTRIBUTING.md",
    "UPSTREAM.md",  "QUICKSTART.md",    "EXECUTIVE-BRIEF.md", "nexus-strategy.md"};

constexpr std::string_view kDefaultDescription = "智能体人格定义";
// Counts bytes, not characters, and leaves out the "..." added after a cut, so a shortened
// description can reach 103 bytes.
constexpr std::size_t kDescriptionMaxBytes = 100;

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// The lines of text split at line feeds, each trimmed.
std::vector<std::string_view> trimmedLines(std::string_view text) {
  // The views point into text, so they last only as long as its buffer. Empty text gives one empty
  // line, and a final line feed gives an empty last line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(platform::trimSpace(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The words of s: runs of characters between runs of white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  // npos means that no word is open. For "  ux  researcher " a word opens at 2 and closes at 4,
  // and the next opens at 6 and closes at 16.
  std::size_t wordStart = std::string_view::npos;
  while (pos < s.size()) {
    const platform::DecodedRune r = platform::decodeRune(s.substr(pos));
    // Bytes that cannot be decoded count as part of a word, so they are kept rather than treated
    // as a gap.
    const bool space = r.valid && platform::isSpace(r.rune);
    if (space && wordStart != std::string_view::npos) {
      out.push_back(s.substr(wordStart, pos - wordStart));
      wordStart = std::string_view::npos;
    } else if (!space && wordStart == std::string_view::npos) {
      wordStart = pos;
    }
    // The loop relies on a width of at least 1, for undecodable bytes too; a width of 0 would
    // never end it.
    pos += r.width;
  }
  if (wordStart != std::string_view::npos) out.push_back(s.substr(wordStart));
  return out;
}

// The word with its first character upper-cased, the rest as it was.
std::string capitalized(std::string_view word) {
  const platform::DecodedRune first = platform::decodeRune(word);
  if (!first.valid) return std::string(word);
  // Built as a new string because the upper-case form may take a different number of bytes than
  // the original character.
  std::string out;
  platform::appendRune(out, platform::toUpperRune(first.rune));
  out += word.substr(first.width);
  return out;
}

}  // namespace

std::optional<std::filesystem::path> getAgentDir() {
  for (const char* candidate : {"../../agent", "../agent", "agent", "./agent"}) {
    if (platform::fs::stat(candidate)) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

std::string getCategoryFromPath(std::string_view dirPath) {
  // The whole path is searched, not just its last part, so a subdirectory such as agent/sales/east
  // takes the category of its parent.
  const std::string lower = platform::toLowerUnicode(dirPath);
  for (const auto& [keyword, category] : kCategories) {
    if (lower.find(keyword) != std::string::npos) return std::string(category);
  }
  return std::string(kGeneralCategory);
}

std::string extractNameFromPersona(std::string_view content, std::string_view id) {
  for (std::string_view line : trimmedLines(content)) {
    // The line is already trimmed, so a bare "# " has become "#" and does not match; "## Role"
    // fails on its second character.
    if (line.starts_with("# ") && line.size() > 2) return std::string(platform::trimSpace(line.substr(2)));
  }
  // words returns views into this copy, so it has to live until the loop below is done.
  std::string spaced(id);
  for (char& ch : spaced) {
    if (ch == '-') ch = ' ';
  }
  std::string name;
  for (std::string_view word : words(spaced)) {
    if (!name.empty()) name += ' ';
    name += capitalized(word);
  }
  return name;
}

std::string extractDescriptionFromPersona(std::string_view content) {
  bool titleSeen = false;
  for (std::string_view line : trimmedLines(content)) {
    if (line.starts_with("# ")) {
      // A title only opens the search; a second title is passed over as well, not taken as the
      // description.
      titleSeen = true;
      continue;
    }
    // The length is in bytes: three CJK characters of three bytes each make 9 and are skipped,
    // four make 12 and pass. The "##" test covers deeper headings too.
    if (!titleSeen || line.size() <= 10 || line.starts_with("##")) continue;
    if (line.size() <= kDescriptionMaxBytes) return std::string(line);
    return std::string(platform::prefixWithinBytes(line, kDescriptionMaxBytes)) + "...";
  }
  return std::string(kDefaultDescription);
}

void loadSoulsFromDirectory(const std::filesystem::path& dir, std::vector<SoulPersona>& souls) {
  auto entries = platform::fs::readDir(dir);
  if (!entries) {
    platform::stderrLogf("Failed to read directory %s: %v", dir.string(), entries.error());
    // Only this directory is given up: the caller's loop goes on, and personas already appended
    // stay.
    return;
  }
  for (const platform::fs::DirEntry& entry : *entries) {
    const std::filesystem::path path = dir / entry.name;
    // isDirectory describes the entry itself, so a link to a directory is
    // never walked and a link loop cannot recurse.
    if (entry.isDirectory) {
      if (!oneOf(kSkippedDirectories, entry.name)) loadSoulsFromDirectory(path, souls);
      continue;
    }
    if (!entry.name.ends_with(".md") || oneOf(kSkippedFiles, entry.name)) continue;
    auto content = platform::fs::readFile(path);
    // Unlike a directory that cannot be listed, an unreadable file is left out without a message.
    if (!content) continue;
    // Drops the three bytes of ".md", which the ends_with check above has made certain are there.
    const std::string id = entry.name.substr(0, entry.name.size() - 3);
    // Members are initialised in the order written, so the name and description are taken from the
    // content before Persona moves it away. Persona has to stay after them.
    SoulPersona soul{.ID = id,
                     .Name = extractNameFromPersona(*content, id),
                     .Description = extractDescriptionFromPersona(*content),
                     .Tags = {getCategoryFromPath(dir.string())},
                     .Persona = std::move(*content)};
    souls.push_back(std::move(soul));
  }
}

void SoulMarket::loadSouls() {
  const auto dir = getAgentDir();
  if (!dir) return;
  // Appends without clearing souls_, so a second call would list the personas twice.
  loadSoulsFromDirectory(*dir, souls_);
  platform::stderrLogf("Loaded %d souls from agent directory", souls_.size());
}

std::vector<SoulPersona> SoulMarket::ListSouls(std::string_view q) const {
  const std::string needle = platform::toLowerUnicode(q);
  std::vector<SoulPersona> kept;
  for (const SoulPersona& soul : souls_) {
    // The limit counts matches, not personas looked at, so a match late in the list is still
    // found.
    if (kept.size() == kSoulListLimit) break;
    // Dropped only when neither the name nor the description holds the needle; the id, tags and
    // persona text are not searched.
    if (!needle.empty() && platform::toLowerUnicode(soul.Name).find(needle) == std::string::npos &&
        platform::toLowerUnicode(soul.Description).find(needle) == std::string::npos) {
      continue;
    }
    kept.push_back(soul);
  }
  return kept;
}

bool SoulMarket::hasSoul(std::string_view id) const {
  for (const SoulPersona& soul : souls_) {
    if (soul.ID == id) return true;
  }
  return false;
}

}  // namespace orbilune::service::soul
