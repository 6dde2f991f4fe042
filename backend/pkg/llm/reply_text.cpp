/*
 * Two independent passes take leaked reasoning out of a reply: one cuts tagged blocks, the other
 * drops whole lines by how they begin. Both own their text, so a reply that needs no cut goes back
 * in the buffer it came in.
 */
#include "pkg/llm/reply_text.h"

#include <array>
#include <vector>

#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::llm {

namespace {

using platform::containsAny;

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";

constexpr std::array<std::string_view, 19> kReasoningPrefixes = {
    "The user wrote:", "The text:", "This appears to be", "Given that", "Let's try", "Could be", "Possibly",
    "Actually", "Maybe", "Perhaps", "It seems", "I think", "用户要求", "我需要", "首先", "然后", "最后",
    "接下来", "首先分析",
};

constexpr std::array<std::string_view, 12> kStructureMarkers = {
    "```", "{", "}", "## ", "### ", "| ", "- [ ]", "- [x]", "```json", "```go", "```python", "```javascript",
};

bool startsWithPrefix(std::string_view s) {
  for (const auto p : kReasoningPrefixes) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

// "//Maybe" counts as reasoning, "// Maybe" does not, since the text after the slashes is not
// trimmed again.
bool isReasoningLine(std::string_view line) {
  const std::string_view t = platform::trimSpace(line);
  // A commented-out thought counts too, but only with nothing between.
  return startsWithPrefix(t) || (t.starts_with("//") && startsWithPrefix(t.substr(2)));
}

}  // namespace

std::string stripThinkBlocks(std::string text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(kThinkOpen, pos);
    if (open == std::string::npos) break;
    // The first closing tag ends the block, so an opening tag nested inside goes with it.
    const std::size_t close = text.find(kThinkClose, open + kThinkOpen.size());
    if (close == std::string::npos) break;  // unclosed: kept as it stands
    out.append(text, pos, open - pos);
    pos = close + kThinkClose.size();
  }
  // pos moves only when a block is cut, so zero means nothing was copied to out yet.
  if (pos == 0) {
    platform::trimSpaceInPlace(text);
    return text;
  }
  out.append(text, pos);
  return std::string(platform::trimSpace(out));
}

std::string cleanReasoningText(std::string text) {
  if (!containsAny(text, kReasoningPrefixes) || !containsAny(text, kStructureMarkers)) return text;

  // The lines are views into text, which must stay unchanged until kept is built.
  const std::string_view all = text;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t nl = all.find('\n', start);
    lines.push_back(all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  // Runs of reasoning lines go as a whole, like a single one: a thought
  // spread over several lines is still not part of the answer.
  std::string kept;
  bool any = false;
  for (const auto line : lines) {
    if (isReasoningLine(line)) continue;
    // any, not kept.empty(), decides on the separator, because a kept first line may itself be
    // empty.
    if (any) kept.push_back('\n');
    kept.append(line);
    any = true;
  }
  if (!any) return text;
  return std::string(platform::trimSpace(kept));
}

}  // namespace orbilune::llm
