/*
 * Normalises slash-separated paths as plain text and judges directory names. joinPath and
 * dirOfPath only cut or glue strings and leave the normalising to cleanPath, which keeps the
 * surviving elements on a stack.
 */
#include "internal/service/common/path_text.h"

#include <cctype>
#include <string>
#include <vector>

namespace orbilune::service::common {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the element before it, so "a/b/../c" gives "a/c". With nothing to remove, a
      // relative path keeps it ("../../a" stays) and a rooted one drops it ("/../a" gives "/a").
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  // A leading slash in b does not restart the path: "a" and "/b" give "a//b", cleaned to "a/b".
  return cleanPath(std::string(a) + "/" + std::string(b));
}

std::string dirOfPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash stays in the cut so that "/a" gives "/" and not ".".
  return cleanPath(path.substr(0, slash + 1));
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char ch : name) {
    // As a signed char, the bytes of UTF-8 letters would be negative and be refused as control
    // characters.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7f || ch == '/' || ch == '\\' || ch == ':') return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  // Windows opens the device for these, whatever follows the first dot.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& ch : stem) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return false;
  // The length test lets "COM10" and "COM" through.
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9') {
    return false;
  }
  return true;
}

bool fitsDirectoryName(std::string_view name) {
  constexpr std::size_t kNameMax = 255;
  return name.size() <= kNameMax && name.find('\0') == std::string_view::npos;
}

}  // namespace orbilune::service::common
