#pragma once
// Small text forms shared across layers: timestamps, random identifiers,
// UUID parsing and ASCII case folding.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::platform {

// RFC 3339 in the local zone with its numeric offset, whole seconds
// ("2026-12-15T19:50:22+01:00"); "Z" when the offset is zero.
std::string rfc3339Local(std::chrono::system_clock::time_point t);
// RFC 3339 in UTC, whole seconds ("2026-12-15T18:50:22Z").
std::string rfc3339UTC(std::chrono::system_clock::time_point t);
// The SQLite driver's text for a time: "2006-01-02 15:04:05.999999999-07:00"
// in UTC, so "2026-12-15 18:50:22.5+00:00"; no fraction when it is zero.
std::string sqliteDriverTime(std::chrono::system_clock::time_point t);

// A random (version 4) UUID, 36 lower-case characters.
std::string newUUIDv4();
// The value of one hex digit in either case, or -1.
int hexDigitValue(char c);

// The 16 bytes of a UUID written as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx",
// the same in braces or after "urn:uuid:", or as 32 bare hex digits; hex
// digits (and the prefix) in either case. nullopt for anything else.
using UUIDBytes = std::array<std::uint8_t, 16>;
std::optional<UUIDBytes> parseUUID(std::string_view text);

// n letters and digits from the system's secure random source.
std::string randomAlnum(std::size_t n);

// Whether any of needles occurs in text, byte for byte (an empty needle
// occurs in every text).
bool containsAny(std::string_view text, std::span<const std::string_view> needles);
inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  return containsAny(text, std::span<const std::string_view>(needles.begin(), needles.size()));
}

// ASCII case-insensitive equality (header names, JSON keys, host names).
bool equalFoldAscii(std::string_view a, std::string_view b);

// The pieces of s between each sep, empty ones kept (n separators give n+1
// pieces); views into s.
inline std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace orbilune::platform
