#include "pkg/platform/json_escape.h"

#include "pkg/platform/utf8.h"

namespace orbilune::platform {

namespace {

// Bytes that go out as they are: printable ASCII but the quote and the
// backslash, and for the Go encoder not '<', '>' or '&' either.
struct PlainBytes {
  bool standard[256] = {};
  bool go[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) {
      standard[c] = c != '"' && c != '\\';
      go[c] = standard[c] && c != '<' && c != '>' && c != '&';
    }
  }
};
constexpr PlainBytes kPlain;

}  // namespace

void appendJsonString(std::string& out, std::string_view s, JsonEscape mode) {
  const bool go = mode == JsonEscape::GoEncoder;
  const bool* plain = go ? kPlain.go : kPlain.standard;
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    // Runs of plain bytes are copied whole; most texts are one run.
    std::size_t run = 0;
    while (run < s.size() && plain[static_cast<unsigned char>(s[run])]) ++run;
    if (run > 0) {
      out.append(s.data(), run);
      s.remove_prefix(run);
      if (s.empty()) break;
    }
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
      }
      s.remove_prefix(1);
      continue;
    }
    const DecodedRune r = decodeRune(s);
    if (!r.valid) {
      if (go) {
        out += "\\ufffd";
      } else {
        appendRune(out, kRuneError);
      }
    } else if (go && (r.rune == 0x2028 || r.rune == 0x2029)) {
      out += r.rune == 0x2028 ? "\\u2028" : "\\u2029";  // JavaScript line terminators
    } else {
      out.append(s.substr(0, r.width));
    }
    s.remove_prefix(r.width);
  }
  out.push_back('"');
}

}  // namespace orbilune::platform
