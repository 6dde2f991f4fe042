#pragma once
// Sets (or, with none, removes) one variable of this process until the end
// of the scope; children see this process's environment, and so does what
// reads platform::processEnv() while the scope lasts.

#include <stdlib.h>

#include <optional>
#include <string>

#include "pkg/platform/env.h"

namespace orbilune::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    platform::rereadProcessEnv();
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    platform::rereadProcessEnv();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace orbilune::testing
