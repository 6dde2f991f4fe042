#pragma once
// What the tests of the command-running tools share: a directory of their
// own, environment changes undone at the end, and fake programs first on
// PATH.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/children_fixture.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "pkg/platform/value.h"
#include "tests/harness/fake_cli.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::service::skill::tools::testing {

using orbilune::testing::ScopedEnv;
using orbilune::testing::TempDir;

// Where name is found on this process's PATH, or empty.
inline std::filesystem::path onPath(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A directory of fake programs put first on this process's PATH, or, when
// alone, as the whole PATH with links to the real programs named in keep
// (the fakes themselves need mkdir and cat).
class FakeBin {
 public:
  FakeBin() : path_("PATH", dir_.str() + ":" + (::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin")) {}
  struct Alone {
    std::vector<std::string> keep;
  };
  explicit FakeBin(const Alone& alone) : path_("PATH", linked(alone.keep)) {}
  // A program that runs script (a /bin/sh body unless it starts with "#!").
  orbilune::testing::FakeCli add(const std::string& name, const std::string& script) const {
    return orbilune::testing::FakeCli(dir_.path(), name, script);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  std::string linked(std::vector<std::string> keep) const {
    keep.insert(keep.end(), {"mkdir", "cat"});
    for (const auto& name : keep) {
      const auto real = onPath(name);
      EXPECT_FALSE(real.empty()) << name;
      if (!real.empty() && !std::filesystem::exists(dir_.path() / name)) {
        std::filesystem::create_symlink(real, dir_.path() / name);
      }
    }
    return dir_.str();
  }

  TempDir dir_;
  ScopedEnv path_;
};

// A field of a result map, or null.

inline std::string textAt(const platform::Value& v, std::string_view key) {
  const platform::Value* found = v.find(key);
  return found && found->getString() ? *found->getString() : std::string();
}

}  // namespace orbilune::service::skill::tools::testing
