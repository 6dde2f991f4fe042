/*
 * Formats times, draws random identifiers, parses UUIDs and compares or searches text. The time
 * functions round down to whole seconds, split them with the reentrant localtime_r or gmtime_r,
 * and print the fields. Both random functions draw through secureRandom, which ends the process if
 * it cannot deliver. parseUUID chooses the written form by length, strips any wrapping, and leaves
 * the digits to readHexBytes.
 */
#include "pkg/platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>
#include <openssl/rand.h>

namespace orbilune::platform {

namespace {

using std::chrono::system_clock;

std::string rfc3339(const std::tm& tm, long offsetSeconds) {
  // std::tm counts years from 1900 and months from 0, hence the two additions.
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (offsetSeconds == 0) {
    out += 'Z';
    return out;
  }
  const char sign = offsetSeconds < 0 ? '-' : '+';
  // The sign is taken off first so that division and remainder work on a positive number: -12600
  // gives '-', 12600 / 3600 = 3 and 210 % 60 = 30, so "-03:30".
  const long abs = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  out += fmt::format("{}{:02d}:{:02d}", sign, abs / 3600, (abs / 60) % 60);
  return out;
}

std::time_t wholeSeconds(system_clock::time_point t) {
  // floor rounds towards the past also before the epoch, -1.5 s to -2 s, where a plain cast would
  // give -1 and a time later than t.
  return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

}  // namespace

std::string rfc3339Local(system_clock::time_point t) {
  const std::time_t secs = wholeSeconds(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // tm_gmtoff is the offset in seconds east of UTC that holds at this very moment, daylight saving
  // included.
  return rfc3339(tm, tm.tm_gmtoff);
}

std::string rfc3339UTC(system_clock::time_point t) {
  const std::time_t secs = wholeSeconds(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return rfc3339(tm, 0);
}

std::string sqliteDriverTime(system_clock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t);
  // Measured from the floored second, so it lies between 0 and 999999999 even before the epoch:
  // -1.5 s leaves 500000000 above -2 s.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t - secs).count();
  const std::time_t whole = wholeSeconds(t);
  std::tm tm{};
  gmtime_r(&whole, &tm);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    // Padding to nine digits keeps the leading zeros that give the fraction its size: 1000 becomes
    // "000001000", then "000001". A nonzero count has a nonzero digit, so the loop below stops
    // before the string is empty.
    std::string frac = fmt::format("{:09d}", nanos);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += "+00:00";
  return out;
}

namespace {

void secureRandom(unsigned char* buf, int n) {
  // RAND_bytes reports success only as 1; other results leave buf unfit for use.
  if (RAND_bytes(buf, n) != 1) {
    // Identifiers and secrets must not fall back to a weak source.
    std::fputs("fatal: secure random source failed\n", stderr);
    std::abort();
  }
}

}  // namespace

std::string newUUIDv4() {
  unsigned char b[16];
  secureRandom(b, sizeof b);
  // The upper half of byte 6 becomes the version, 4, and the top two bits of byte 8 become 10, the
  // variant: 0xFF turns into 0x4F and 0xBF. The other 122 bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before these bytes, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0xF]);
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Reads the 32 hex digits of s into out, past the four hyphens of the
// canonical form when hyphens is set.
bool readHexBytes(std::string_view s, bool hyphens, UUIDBytes& out) {
  // Indexing below is unchecked: s must hold 36 characters with hyphens or 32 without. parseUUID
  // settles that by length before calling.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (s[pos] != '-') return false;
      ++pos;
    }
    const int hi = hexDigitValue(s[pos]);
    const int lo = hexDigitValue(s[pos + 1]);
    // Signs, blanks and misplaced hyphens all come back as -1 and end the parse here.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    pos += 2;
  }
  return true;
}

}  // namespace

std::optional<UUIDBytes> parseUUID(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  std::string_view s = text;
  bool hyphens = true;
  // The accepted forms all differ in length, so the length alone picks one: 36 plain, 38 in
  // braces, 45 with the nine-character prefix, 32 without hyphens. The first three are cut down to
  // the same 36 characters.
  switch (s.size()) {
    case 36:
      break;
    case 38:
      if (s.front() != '{' || s.back() != '}') return std::nullopt;
      s = s.substr(1, 36);
      break;
    case 36 + kUrn.size():
      if (!equalFoldAscii(s.substr(0, kUrn.size()), kUrn)) return std::nullopt;
      s.remove_prefix(kUrn.size());
      break;
    case 32:
      hyphens = false;
      break;
    default:
      return std::nullopt;
  }
  UUIDBytes out{};
  // A failed read may have filled part of out, so it is dropped, not returned.
  if (!readHexBytes(s, hyphens, out)) return std::nullopt;
  return out;
}

std::string randomAlnum(std::size_t n) {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // 248 = 4 * 62: bytes at or above it are dropped so every letter is equally likely.
  constexpr unsigned kLimit = 4 * kAlphabet.size();
  std::string out;
  out.reserve(n);
  unsigned char buf[64];
  while (out.size() < n) {
    // Drawn in blocks of 64, of which about 62 bytes survive the limit on average; leftovers are
    // thrown away. With n = 0 nothing is drawn.
    secureRandom(buf, sizeof buf);
    for (unsigned char c : buf) {
      if (c >= kLimit) continue;
      // Byte 200, for example, gives 200 % 62 = 14, the letter 'o'.
      out.push_back(kAlphabet[c % kAlphabet.size()]);
      if (out.size() == n) break;
    }
  }
  return out;
}

bool containsAny(std::string_view text, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(), [text](std::string_view n) { return text.contains(n); });
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  // Also keeps b[i] in range, since the loop counts by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, independent of the locale; bytes of non-ASCII letters must match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace orbilune::platform
