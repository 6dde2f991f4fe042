/*
 * Reads variables through the process's Env, judges by name whether one is likely to be secret,
 * and clears chosen values in the memory the process started with. wipeEnvironmentValues takes the
 * block's address range from /proc/self/stat and walks its NUL-separated entries, zeroing values
 * in place. The copy held by processEnv() has to be made before the wipe, or it would hold the
 * emptied values.
 */
#include "pkg/platform/environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/platform/env.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

struct Block {
  uintptr_t start = 0;
  uintptr_t end = 0;
};

// env_start and env_end, fields 50 and 51 of /proc/self/stat. The command
// name (field 2) may hold blanks and parentheses, so fields are counted
// from the last ")".
Result<Block> environmentBlock() {
  const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(osError("open", "/proc/self/stat", errno));
  std::string text;
  std::array<char, 1024> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);

  const auto close = text.rfind(')');
  if (close == std::string::npos) return fail("/proc/self/stat: no command name");
  std::vector<std::string_view> fields;  // fields[0] is field 3
  for (std::size_t i = close + 1; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    // The last field may end with the text, where find_first_of gives npos; min turns that into
    // text.size().
    const std::size_t j = std::min(text.find_first_of(" \n", i), text.size());
    fields.emplace_back(text.data() + i, j - i);
    i = j;
  }
  // fields[0] is field 3, so field 50 is at index 47 and field 51 at 48; at least 49 entries are
  // needed.
  constexpr std::size_t kEnvStart = 50 - 3;
  if (fields.size() <= kEnvStart + 1) return fail("/proc/self/stat: no environment bounds");
  Block b;
  const auto number = [](std::string_view f, uintptr_t& out) {
    return std::from_chars(f.data(), f.data() + f.size(), out).ec == std::errc();
  };
  // A zero start is refused since the caller uses these numbers as pointers; equal bounds pass and
  // mean an empty block.
  if (!number(fields[kEnvStart], b.start) || !number(fields[kEnvStart + 1], b.end) || b.start == 0 ||
      b.end < b.start) {
    return fail("/proc/self/stat: no environment bounds");
  }
  return b;
}

}  // namespace

std::optional<std::string> lookupEnv(std::string_view name) { return processEnv()->lookup(name); }

bool looksLikeSecretName(std::string_view name) {
  const std::string n = upper(name);
  // Matched anywhere in the name, so MONKEY counts through KEY. PASS and AUTH are compared as
  // whole words below, so COMPASS and AUTHOR do not count.
  for (std::string_view part : {"KEY", "TOKEN", "SECRET", "PASSWORD", "PASSWD", "PASSPHRASE", "CREDENTIAL", "PRIVATE"}) {
    if (n.find(part) != std::string::npos) return true;
  }
  std::string_view rest = n;
  for (;;) {
    const auto us = rest.find('_');
    const std::string_view word = rest.substr(0, us);
    if (word == "PASS" || word == "AUTH") return true;
    if (us == std::string_view::npos) return false;
    rest.remove_prefix(us + 1);
  }
}

// withheld is called with the mutex held, so it must not call this function again.
Result<std::size_t> wipeEnvironmentValues(const std::function<bool(std::string_view name)>& withheld) {
  static std::mutex mu;  // one wipe at a time: they write the same bytes
  const std::lock_guard lock(mu);
  auto block = environmentBlock();
  if (!block) return fail(block.error());
  char* p = reinterpret_cast<char*>(block->start);
  char* const end = reinterpret_cast<char*>(block->end);
  std::size_t wiped = 0;
  while (p < end) {
    char* stop = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(end - p)));
    if (stop == nullptr) stop = end;
    const std::string_view entry(p, static_cast<std::size_t>(stop - p));
    // Entries with an empty name or value are passed over, so a repeated wipe does not count
    // values already cleared. For "API_KEY=abc", eq is 7 and the 3 bytes from offset 8 are zeroed.
    if (const auto eq = entry.find('='); eq != std::string_view::npos && eq > 0 && eq + 1 < entry.size() &&
                                         withheld(entry.substr(0, eq))) {
      ::explicit_bzero(p + eq + 1, entry.size() - eq - 1);
      ++wiped;
    }
    p = stop + 1;
  }
  return wiped;
}

}  // namespace orbilune::platform
