#include "pkg/skill/file_text.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace orbilune::skill {
namespace {

struct FileErrno {
  int code = 0;
};

platform::Error fileError(const char* op, const std::string& path, int code) {
  std::string reason = std::generic_category().message(code);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
  return platform::Error::typed(FileErrno{code}, std::string(op) + " " + path + ": " + reason);
}

}  // namespace

platform::Result<std::string> readFileText(const std::string& path) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return platform::fail(fileError("open", path, errno ? errno : EIO));
  std::string out;
  char buf[16384];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    out.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return platform::fail(fileError("read", path, errno ? errno : EIO));
      break;
    }
  }
  return out;
}

bool isFileMissing(const platform::Error& err) {
  const auto* e = platform::as<FileErrno>(err);
  return e && e->code == ENOENT;
}

}  // namespace orbilune::skill
