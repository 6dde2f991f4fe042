#pragma once
// Reading back what a test wrote into a temporary FILE.

#include <cstdio>
#include <string>

namespace orbilune::platform::testing {

inline std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  while (const size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  return out;
}

}  // namespace orbilune::platform::testing
