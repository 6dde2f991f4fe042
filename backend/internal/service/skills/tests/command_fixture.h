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

#include "pkg/platform/value.h"
#include "tests/harness/fake_cli.h"

namespace orbilune::service::skills::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "commands-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
    EXPECT_FALSE(path_.empty());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The names in the directory itself.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, with none, removes) one variable of this process until the end
// of the scope; children see this process's environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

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
inline platform::Value at(const platform::Value& v, std::string_view key) {
  const platform::Value* found = v.find(key);
  return found ? *found : platform::Value();
}

inline std::string textAt(const platform::Value& v, std::string_view key) {
  const platform::Value* found = v.find(key);
  return found && found->getString() ? *found->getString() : std::string();
}

}  // namespace orbilune::service::skills::testing
