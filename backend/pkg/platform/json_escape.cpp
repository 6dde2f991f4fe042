#include "pkg/platform/json_escape.h"

#include "pkg/platform/utf8.h"

namespace orbilune::platform {

void appendJsonString(std::string& out, std::string_view s, JsonEscape mode) {
  const bool go = mode == JsonEscape::GoEncoder;
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    const bool html = go && (c == '<' || c == '>' || c == '&');
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !html) {
      out.push_back(static_cast<char>(c));
      s.remove_prefix(1);
      continue;
    }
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
