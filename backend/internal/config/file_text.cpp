#include "internal/config/file_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace orbilune::config {
namespace {

std::string errnoText(int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

platform::Result<std::optional<std::string>> readConfigFile(const std::filesystem::path& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT) return std::nullopt;
    return platform::fail("open " + path.string() + ": " + errnoText(errno));
  }
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, n);
  if (std::ferror(f.get())) return platform::fail("read " + path.string() + ": " + errnoText(errno));
  return data;
}

}  // namespace orbilune::config
