// The soul market through the real binary: the personas read from the agent
// directory at start-up, the list with its search and cap, and the install
// and uninstall acknowledgements.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A server run from <t>/run/here, so its agent directory is <t>/agent
// (the first place it looks, ../../agent); files are written below it
// before the start.
class SoulServer {
 public:
  // Places persona files where the server looks for them, starts it, and checks the market's
  // answers and the count it prints on stderr. The files have to be written before start(), since
  // the personas are read at start-up, and requests are possible only after it, because the
  // process object does not exist earlier. The tests cover how a persona's fields are derived from
  // its file, then search and cap, then the case with no files.
  void write(const std::string& relative, const std::string& content) { dir_.writeFile("agent/" + relative, content); }
  std::filesystem::path agentDir() const { return dir_.root() / "agent"; }

  ::testing::AssertionResult start() {
    // The process is started with this as its working directory, so it must exist first. Two
    // levels up from run/here is the root, which makes ../../agent the directory write() fills.
    std::filesystem::create_directories(dir_.root() / "run" / "here");
    server_.emplace(dir_, ServerOptions{.cwd = dir_.root() / "run" / "here"});
    return server_->start();
  }
  ProbeReply get(const std::string& path) const { return server_->probe().get(path); }
  ProbeReply post(const std::string& path) const { return server_->probe().post(path, ""); }
  std::vector<std::string> stderrLines() const { return server_->stderrLines(); }

  // The list answer's personas.
  json souls(const std::string& query = "") const {
    // The query is appended as it stands, so callers pass the "?" themselves, as in "?q=ENGINEER".
    const ProbeReply r = get("/market/souls" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return data(r);
  }

 private:
  TempServerDir dir_;
  // Empty until start(); the request methods dereference it unchecked. Declared after dir_, so it
  // is destroyed before the directory the process runs in.
  std::optional<ServerProcess> server_;
};

// The one stderr line that ends with text, else "".
std::string lineEndingWith(const std::vector<std::string>& lines, const std::string& text) {
  // Matches the end only, so whatever the logger puts before the text does not matter.
  for (const std::string& l : lines) {
    if (l.ends_with(text)) return l;
  }
  return "";
}

// Each character takes 3 bytes in UTF-8, 120 bytes in all. That is long enough to be shortened,
// and 99 bytes is exactly 33 characters, so the expected cut does not split one.
std::string fortyCJK() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "智";
  return s;
}

TEST(SoulMarketE2E, PersonasAreReadFromTheAgentDirectoryAtStartUp) {
  SoulServer s;
  const std::string architect = "# 后端架构师\n\n负责服务端架构设计与评审的资深工程师。\n";
  s.write("engineering/backend-architect.md", architect);
  // Without a heading the name is built from the file name, frontend-developer giving "Frontend
  // Developer", and the description is a fixed text even though the file has lines of its own.
  s.write("frontend-developer.md", "no heading here\nat all, only text lines\n");
  s.write("three/recruiter.md", "# Recruiter\n" + fortyCJK() + "\n");
  // Documents of the collection, other files and skipped directories.
  s.write("README.md", "# Readme\nnot a persona at all\n");
  s.write("LICENSE", "MIT");
  s.write("notes.txt", "# Notes\nnot markdown\n");
  s.write("scripts/x.md", "# Script\nnot a persona either\n");
  s.write("engineering/CATALOG.md", "# Catalog\nnot a persona at all\n");
  s.write("examples/sample.md", "# Sample\nnot a persona at all\n");
  s.write("engineering/UPPER.MD", "# Upper\nthe suffix is case-sensitive\n");
  // A link back up the tree is not followed.
  std::filesystem::create_directory_symlink("..", s.agentDir() / "engineering" / "loop");
  ASSERT_TRUE(s.start());

  EXPECT_NE(lineEndingWith(s.stderrLines(), " Loaded 3 souls from agent directory"), "");
  const json list = s.souls();
  ASSERT_EQ(list.size(), 3u) << list.dump();
  // Depth first in byte order: engineering/, frontend-developer.md, three/.
  EXPECT_EQ(list[0], json({{"id", "backend-architect"},
                           {"name", "后端架构师"},
                           {"description", "负责服务端架构设计与评审的资深工程师。"},
                           {"source_person", ""},
                           {"traits", nullptr},
                           {"decision_style", ""},
                           {"communication_style", ""},
                           {"tags", {"工程"}},
                           {"rating", 5},
                           {"install_count", 0},
                           {"version", "1.0.0"},
                           {"author", "agency-agents-zh"},
                           {"persona", architect}}));
  EXPECT_EQ(list[1]["id"], "frontend-developer");
  EXPECT_EQ(list[1]["name"], "Frontend Developer");
  EXPECT_EQ(list[1]["description"], "智能体人格定义");
  EXPECT_EQ(list[1]["tags"], json({"通用"}));
  EXPECT_EQ(list[2]["tags"], json({"人力资源"}));  // "three" holds "hr"
  EXPECT_EQ(list[2]["description"], fortyCJK().substr(0, 99) + "...");
}

TEST(SoulMarketE2E, TheListSearchesNameAndDescriptionAndHoldsAtMostAHundred) {
  SoulServer s;
  for (int i = 0; i < 150; ++i) {
    // Padded to three digits, 7 as "p007" and 42 as "p042", so that byte order equals number order
    // and the capped list must end at p099.
    const std::string id = "p" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
    // The word searched for stands in the third line, outside name and description, so none of
    // these 150 may be found.
    s.write("support/" + id + ".md", "# Persona " + id + "\nAn ordinary helper for daily tasks.\nengineer\n");
  }
  s.write("support/z-name.md", "# Platform Engineer\nBuilds the internal platform well.\n");
  s.write("support/z-desc.md", "# Builder\nA seasoned ENGINEER of data pipelines.\n");
  s.write("support/z-text.md", "# Quiet\nMentions nothing in its summary line.\n\nengineer engineer\n");
  ASSERT_TRUE(s.start());

  const json all = s.souls();
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all[0]["id"], "p000");
  EXPECT_EQ(all[99]["id"], "p099");

  // Both hits sort after the 150 numbered files, beyond the first hundred, so the search has to
  // run before the cap is applied. The upper-case query also matches "Engineer", so case is
  // ignored; z-text has the word only further down.
  const json found = s.souls("?q=ENGINEER");
  std::vector<std::string> ids;
  for (const auto& p : found) ids.push_back(p["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"z-desc", "z-name"}));
  EXPECT_EQ(s.souls("?q=nothing-matches"), json::array());

  const ProbeReply installed = s.post("/market/souls/z-name/install");
  EXPECT_EQ(installed.status, 200);
  EXPECT_EQ(body(installed),
            json({{"installed_id", "z-name"}, {"message", "soul installed successfully"}, {"success", true}}));
  const ProbeReply unknown = s.post("/market/souls/no-such-soul/install");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, errorBody("soul not found"));
  // Unlike install, uninstall does not look the id up: the unknown one is acknowledged too.
  const ProbeReply uninstalled = s.post("/market/souls/no-such-soul/uninstall");
  EXPECT_EQ(uninstalled.status, 200);
  EXPECT_EQ(body(uninstalled),
            json({{"id", "no-such-soul"}, {"message", "soul uninstalled successfully"}, {"success", true}}));
}

TEST(SoulMarketE2E, WithoutAnAgentDirectoryTheListIsEmpty) {
  SoulServer s;
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.souls(), json::array());
  // The number is left out of the text, so a line reporting 0 souls would fail this as well.
  EXPECT_EQ(lineEndingWith(s.stderrLines(), "souls from agent directory"), "");
}

}  // namespace
}  // namespace orbilune::testing
