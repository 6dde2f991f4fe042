#pragma once
// Reading back what a test wrote into a temporary FILE.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace orbilune::platform::testing {

// Read without moving the file's position: a logger writing into it from
// another thread meanwhile still appends instead of writing over what was
// read.
inline std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::string out;
  char buf[8192];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(::fileno(f), buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace orbilune::platform::testing
