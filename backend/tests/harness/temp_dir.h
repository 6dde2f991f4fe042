/*
 * Creates a uniquely named directory under the system's temporary path and removes it with
 * everything in it on destruction; the helpers resolve relative paths against it.
 */
#pragma once
// A directory of its own for one test, removed afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbilune-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer. On failure path_ stays
    // empty and the test is marked failed, but it runs on.
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
    EXPECT_FALSE(path_.empty());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes content at <dir>/<relative>, creating directories.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path mkdir(const std::filesystem::path& relative) const {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p);
    return p;
  }
  // The names in the directory itself.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // Not recursive, and the order is unspecified; sort before comparing with a list.
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace orbilune::testing
