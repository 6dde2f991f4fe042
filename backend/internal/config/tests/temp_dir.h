/*
 * Gives each test its own directory, a helper that writes files into it, and removal of the whole
 * tree afterwards.
 */
#pragma once
// A fresh directory per test for the configuration files under test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orbilune::config::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "config-files-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real path only after this
    // call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(std::string_view name, std::string_view text) {
    const auto path = dir_ / name;
    // The temporary stream closes here, so the text is on file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace orbilune::config::testing
