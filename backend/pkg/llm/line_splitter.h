#pragma once
// Cuts a streamed body into lines the way the vendor clients read it: in
// reads of up to 4096 bytes, handing out every complete line after each.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orbilune::llm {

class LineSplitter {
 public:
  static constexpr std::size_t kReadSize = 4096;
  using LineHandler = std::function<void(std::string_view line)>;

  // Takes bytes as the transport delivers them, in reads of up to
  // kReadSize, and passes on each complete line without its "\n".
  void feed(std::string_view bytes, const LineHandler& onLine);
  // The unterminated rest; a stream that ends here drops it.
  std::string_view pending() const { return buffer_; }

 private:
  void take(std::string_view read, const LineHandler& onLine);
  std::string buffer_;
};

}  // namespace orbilune::llm
