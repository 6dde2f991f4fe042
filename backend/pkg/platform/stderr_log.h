#pragma once
// A plain stderr line, date and time then the message, for messages the
// system writes beside its JSON log: "2006/01/02 15:04:05 message".

#include <chrono>
#include <string>
#include <string_view>

#include "pkg/platform/format.h"

namespace orbilune::platform {

// "YYYY/MM/DD HH:MM:SS " in the local zone.
std::string stderrLogPrefix(std::chrono::system_clock::time_point t);

// The prefix for now, the message and a newline (unless it ends in one),
// written to stderr in one write so that lines from threads never mix.
void stderrLog(std::string_view message);

// stderrLog(sprintf(fmt, args...)).
template <class F, class... A>
  requires std::convertible_to<const F&, std::string_view>
void stderrLogf(const F& fmt, const A&... args) {
  stderrLog(sprintf(fmt, args...));
}

}  // namespace orbilune::platform
