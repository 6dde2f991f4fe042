#include "pkg/platform/json_escape.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Where the first byte that is not plain stands in the 16 at p, or 16.
[[gnu::always_inline]] inline int firstNotPlain16(const char* p, bool go) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed, so the bytes at 0x80 and above count as below 0x20 too.
  __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  if (go) {
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
  }
  const int mask = _mm_movemask_epi8(bad);
  return mask == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(mask));
}
#endif

// Whether all eight bytes of x are plain: none at 0x80 or above, below
// 0x20, a quote or a backslash (nor '<', '>' or '&' for the Go encoder).
// The byte tests may flag a plain byte, but only in a word that holds a
// byte that is not plain, which the byte loop then finds.
[[gnu::always_inline]] inline bool plainWord(uint64_t x, bool go) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  uint64_t bad = (x & kHigh) | ((x - kOnes * 0x20) & ~x & kHigh) | hasZero(x ^ (kOnes * '"')) |
                 hasZero(x ^ (kOnes * '\\'));
  if (go) bad |= hasZero(x ^ (kOnes * '<')) | hasZero(x ^ (kOnes * '>')) | hasZero(x ^ (kOnes * '&'));
  return bad == 0;
}

// Whether every byte of s is plain: most texts (and every key) are, and
// then go out in one piece. A short text is checked byte by byte (a
// partial word would cost a copy through memory); a longer one word by
// word, the last word overlapping.
bool allPlain(std::string_view s, bool go) {
  const std::size_t n = s.size();
  if (n < 8) {
    const bool* plain = go ? kPlain.go : kPlain.standard;
    for (const char c : s) {
      if (!plain[static_cast<unsigned char>(c)]) return false;
    }
    return true;
  }
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 16 <= n; at += 16) {
    if (firstNotPlain16(s.data() + at, go) < 16) return false;
  }
#endif
  uint64_t word;
  for (; at + 8 <= n; at += 8) {
    std::memcpy(&word, s.data() + at, 8);
    if (!plainWord(word, go)) return false;
  }
  std::memcpy(&word, s.data() + n - 8, 8);
  return plainWord(word, go);
}

// A text this long is measured before it is written, so its buffer grows
// once: doubling a buffer of a model's reply would copy it at each step.
constexpr std::size_t kLongText = 64 * 1024;
// Room left after a long text for what closes the document around it.
constexpr std::size_t kCloseRoom = 16;

// Grows out for size bytes, with room to close the document when a long
// text makes most of them.
void reserveFor(std::string& out, std::size_t size, std::size_t textSize) {
  if (textSize >= kLongText && size > out.capacity()) out.reserve(size + kCloseRoom);
}

// What appendEscaped would write, counted.
struct EscapedSize {
  std::size_t n = 0;
  void append(const char*, std::size_t k) { n += k; }
  void append(std::string_view v) { n += v.size(); }
  EscapedSize& operator+=(std::string_view v) {
    n += v.size();
    return *this;
  }
  void push_back(char) { ++n; }
};

// s escaped, without the quotes, onto out (a std::string or an EscapedSize).
template <class Out>
void appendEscaped(Out& out, std::string_view s, bool go) {
  const bool* plain = go ? kPlain.go : kPlain.standard;
  static constexpr char kHex[] = "0123456789abcdef";
  while (!s.empty()) {
    // Runs of plain bytes are copied whole; most texts are one run.
    std::size_t run = 0;
#if defined(__SSE2__)
    while (run + 16 <= s.size()) {  // sixteen at a time, then byte by byte
      const int plainBytes = firstNotPlain16(s.data() + run, go);
      run += static_cast<std::size_t>(plainBytes);
      if (plainBytes < 16) break;
    }
#endif
    for (uint64_t word; run + 8 <= s.size(); run += 8) {  // eight at a time, then byte by byte
      std::memcpy(&word, s.data() + run, 8);
      if (!plainWord(word, go)) break;
    }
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
        out += "\xEF\xBF\xBD";  // U+FFFD
      }
    } else if (go && (r.rune == 0x2028 || r.rune == 0x2029)) {
      out += r.rune == 0x2028 ? "\\u2028" : "\\u2029";  // JavaScript line terminators
    } else {
      out.append(s.substr(0, r.width));
    }
    s.remove_prefix(r.width);
  }
}

// before, then s quoted, then after, in one write.
void appendQuoted(std::string& out, std::string_view before, std::string_view s, std::string_view after) {
  const std::size_t at = out.size();
  const std::size_t size = at + before.size() + s.size() + after.size() + 2;
  reserveFor(out, size, s.size());
  // The size is returned as computed here: g++ 12 hands the operation the
  // grown capacity in place of the size asked for.
  out.resize_and_overwrite(size, [&](char* p, std::size_t) {
    p += at;
    for (char c : before) *p++ = c;
    *p++ = '"';
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '"';
    for (char c : after) *p++ = c;
    return size;
  });
}

}  // namespace

void appendJsonKey(std::string& out, bool first, std::string_view key, JsonEscape mode) {
  if (allPlain(key, mode == JsonEscape::GoEncoder)) {
    appendQuoted(out, first ? std::string_view() : std::string_view(","), key, ":");
    return;
  }
  if (!first) out.push_back(',');
  appendJsonString(out, key, mode);
  out.push_back(':');
}

void appendJsonMember(std::string& out, bool first, std::string_view key, std::string_view value, JsonEscape mode) {
  const bool go = mode == JsonEscape::GoEncoder;
  if (allPlain(key, go) && allPlain(value, go)) {
    // Both need no escaping: the member goes out in one write.
    const std::size_t at = out.size();
    const std::size_t size = at + (first ? 0 : 1) + key.size() + value.size() + 5;
    reserveFor(out, size, value.size());
    out.resize_and_overwrite(size, [&](char* p, std::size_t) {  // see appendQuoted on the size
      p += at;
      if (!first) *p++ = ',';
      *p++ = '"';
      if (!key.empty()) std::memcpy(p, key.data(), key.size());
      p += key.size();
      *p++ = '"';
      *p++ = ':';
      *p++ = '"';
      if (!value.empty()) std::memcpy(p, value.data(), value.size());
      p += value.size();
      *p = '"';
      return size;
    });
    return;
  }
  appendJsonKey(out, first, key, mode);
  appendJsonString(out, value, mode);
}

void appendJsonString(std::string& out, std::string_view s, JsonEscape mode) {
  const bool go = mode == JsonEscape::GoEncoder;
  if (allPlain(s, go)) {
    appendQuoted(out, {}, s, {});
    return;
  }
  std::size_t escaped = s.size();
  if (s.size() >= kLongText) {
    EscapedSize count;
    appendEscaped(count, s, go);
    escaped = count.n + kCloseRoom;
  }
  out.reserve(out.size() + escaped + 2);
  out.push_back('"');
  appendEscaped(out, s, go);
  out.push_back('"');
}

}  // namespace orbilune::platform
