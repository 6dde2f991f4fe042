/*
 * Builds a log line with a local-time prefix and writes it straight to the stderr descriptor,
 * bypassing stdio buffers.
 */
#include "pkg/platform/stderr_log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

namespace orbilune::platform {

std::string stderrLogPrefix(std::chrono::system_clock::time_point t) {
  // floor rounds down even before the epoch: -0.5 s becomes -1, where a plain cast would give 0.
  const auto secs = static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void stderrLog(std::string_view message) {
  std::string line = stderrLogPrefix(std::chrono::system_clock::now());
  line.append(message);
  // back() is valid even for an empty message, because the prefix is already in line.
  if (line.back() != '\n') line.push_back('\n');
  std::size_t done = 0;
  // A write may take only part of the line, so the next one resumes at done; an interrupted write
  // is retried.
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report it
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace orbilune::platform
