/*
 * Tests two start-up helpers: findConfigDir, which chooses the configuration directory from the
 * executable's directory, and printMissingKeyWarning. Each ConfigDirTest builds a small tree under
 * a fresh root, with touch() placing empty config files and dir() supplying the executable's
 * directory. The cases show that a directory with its own config wins, that "cmd" and "cmd/server"
 * can fall back to the root above them, and that the executable's directory is the answer when
 * nothing is found.
 */
#include "cmd/server/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using orbilune::server::findConfigDir;

namespace {

class ConfigDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/orbilune-cfgdir-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  void touch(const fs::path& rel) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "";
  }
  fs::path dir(const fs::path& rel) {
    fs::create_directories(root_ / rel);
    return root_ / rel;
  }
  fs::path root_;
};

TEST_F(ConfigDirTest, ExecutableDirWithConfigWins) {
  touch("a/config.yaml");
  touch("config.yaml");
  EXPECT_EQ(findConfigDir(dir("a")), root_ / "a");
}

TEST_F(ConfigDirTest, CmdDirectoryUsesParentConfig) {
  touch("config.yaml");
  EXPECT_EQ(findConfigDir(dir("cmd")), root_);
}

TEST_F(ConfigDirTest, ServerDirectoryUsesTwoLevelsUp) {
  touch("config.yaml");
  EXPECT_EQ(findConfigDir(dir("cmd/server")), root_);
}

TEST_F(ConfigDirTest, DevteamBesideServerBinaryKeepsItsOwnDir) {
  touch("config.yaml");
  // This file alone makes the directory count as configured, although config.yaml also exists two
  // levels up.
  touch("cmd/server/configs/devteam.yaml");
  EXPECT_EQ(findConfigDir(dir("cmd/server")), root_ / "cmd/server");
}

TEST_F(ConfigDirTest, NoConfigAnywhereUsesExecutableDir) {
  EXPECT_EQ(findConfigDir(dir("x/server")), root_ / "x/server");
}

TEST_F(ConfigDirTest, NamesCompareCaseSensitively) {
  touch("config.yaml");
  // "Server" is not "server": only the parent is tried, and it has no config.
  EXPECT_EQ(findConfigDir(dir("y/Server")), root_ / "y/Server");
}

TEST(MissingKeyWarning, NineLinesNamingProviderAndModel) {
  char* buf = nullptr;
  size_t len = 0;
  // The stream sets buf and len when it is flushed or closed, so they are read only after fclose;
  // the buffer is then ours to free.
  FILE* mem = open_memstream(&buf, &len);
  orbilune::server::printMissingKeyWarning(mem, "openai", "gpt-x");
  std::fclose(mem);
  std::string text(buf, len);
  free(buf);
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline becomes a line, so nine lines mean nine newlines.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "");
  // rfind with position 0 matches only at the start, which makes it a prefix test.
  EXPECT_EQ(lines[1].rfind("⚠️  LLM API Key", 0), 0u);
  EXPECT_EQ(lines[2], "   请通过以下方式之一配置:");
  EXPECT_EQ(lines[3].rfind("   1. ", 0), 0u);
  EXPECT_NE(lines[3].find("config.yaml"), std::string::npos);
  EXPECT_NE(lines[3].find("llm.api_key"), std::string::npos);
  EXPECT_EQ(lines[4], "   2. 设置环境变量 ORBILUNE_LLM_API_KEY");
  EXPECT_EQ(lines[5], "   当前 provider: openai, 模型: gpt-x");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7].rfind("   ", 0), 0u);
  EXPECT_NE(lines[7].find("LLM_UNAVAILABLE"), std::string::npos);
  EXPECT_EQ(lines[8], "");
}

}  // namespace
