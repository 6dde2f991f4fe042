/*
 * Folds ASCII case on a trimmed copy to compare content types, and walks a text line by line
 * through views, copying only the value returned.
 */
#include "internal/service/workspace/delivery/social_ops_text.h"

#include <algorithm>
#include <string>

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

bool isVideoContentType(std::string_view contentType) {
  std::string lower(platform::trimSpace(contentType));
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower == "short_video" || lower == "video";
}

std::string extractLabeledLine(std::string_view text, std::string_view label) {
  std::size_t start = 0;
  // With <= an empty last line still gets its pass; there end is text.size(), so end + 1 leaves
  // the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = platform::trimSpace(text.substr(start, end - start));
    for (char mark : {':', '-'}) {
      if (line.size() > label.size() && line.starts_with(label) && line[label.size()] == mark) {
        return std::string(platform::trimSpace(line.substr(label.size() + 1)));
      }
    }
    start = end + 1;
  }
  return "";
}

}  // namespace orbilune::service::workspace::delivery
