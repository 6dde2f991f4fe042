/*
 * Decodes %XX escapes byte by byte, without checking that the result is valid UTF-8.
 */
#include "pkg/platform/http/percent.h"

#include "pkg/platform/text.h"

namespace orbilune::platform::http {

void percentDecode(std::string_view in, bool plusIsSpace, std::string& out) {
  out.reserve(out.size() + in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char ch = in[i];
    // Both digits must lie inside the text: "%41" becomes 'A' (4 * 16 + 1 = 65), while "%4" at the
    // end is copied.
    if (ch == '%' && i + 2 < in.size()) {
      const int hi = hexDigitValue(in[i + 1]);
      const int lo = hexDigitValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && ch == '+' ? ' ' : ch);
  }
}

}  // namespace orbilune::platform::http
