/*
 * Collects streamed bytes in a buffer, hands out the complete lines and keeps the tail for the
 * next read.
 */
#include "pkg/llm/line_splitter.h"

#include <algorithm>

namespace orbilune::llm {

void LineSplitter::feed(std::string_view bytes, const LineHandler& onLine) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kReadSize);
    take(bytes.substr(0, n), onLine);
    bytes.remove_prefix(n);
  }
}

void LineSplitter::take(std::string_view read, const LineHandler& onLine) {
  buffer_.append(read);
  std::size_t start = 0;
  for (std::size_t nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n', start)) {
    // The view points into buffer_, which is erased below, so a handler must copy what it keeps.
    onLine(std::string_view(buffer_).substr(start, nl - start));
    start = nl + 1;
  }
  buffer_.erase(0, start);
}

}  // namespace orbilune::llm
