// The skill system as the real binary builds it: the built-ins, then the
// SKILL.md folders of the configured skills directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

// Starts the server with different skills settings and reads the outcome from its log. Each test
// writes the skill folders before the start, because loading is part of start-up, then waits for a
// message that marks the stage it needs and checks the fields of the lines logged. Messages are
// matched whole, which keeps the per-skill line apart from the total, whose text differs by one
// final "s".
std::vector<LogLine> linesWithMessage(const ServerProcess& s, const std::string& message) {
  std::vector<LogLine> out;
  for (const LogLine& l : s.logLines()) {
    if (l.message() == message) out.push_back(l);
  }
  return out;
}

TEST(SkillsE2E, TheConfiguredDirectoryIsLoadedAfterTheBuiltins) {
  TempServerDir dir("skills:\n  directory: my-skills\n  auto_load: true\n");
  dir.writeFile("my-skills/pdf-tools/SKILL.md",
                "---\nname: pdf\ndescription: Converts PDF files to text\n---\nUse it.\n");
  // A script inside a skill's folder is not a skill of its own: the total below stays at 2.
  dir.writeFile("my-skills/pdf-tools/scripts/convert.py", "print('hi')\n");
  dir.writeFile("my-skills/weather/SKILL.md",
                "---\nname: weather\ndescription: Weather\ntriggers: [weather, forecast]\n---\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto total = server.waitForMessage("loaded OpenClaw skills");
  ASSERT_TRUE(total);
  EXPECT_EQ(total->field("count"), "2");
  EXPECT_EQ(total->field("dir"), "my-skills");

  const auto built = server.waitForMessage("skill system initialized");
  ASSERT_TRUE(built);
  EXPECT_EQ(built->field("skills"), "20");
  // The query tool comes between the built-ins and the folders.
  std::vector<std::string> order;
  // Other messages are skipped, so the comparison covers the order of these three and also that
  // each is logged once.
  for (const LogLine& l : server.logLines()) {
    if (l.message() == "skill system initialized" || l.message() == "db_query tool initialized" ||
        l.message() == "loaded OpenClaw skills") {
      order.push_back(l.message());
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"skill system initialized", "db_query tool initialized",
                                             "loaded OpenClaw skills"}));
  const auto loaded = linesWithMessage(server, "loaded OpenClaw skill");
  ASSERT_EQ(loaded.size(), 2u);
  const LogLine& pdf = loaded[0];
  EXPECT_EQ(pdf.level(), "info");
  EXPECT_EQ(pdf.field("component"), "skill_loader");
  EXPECT_EQ(pdf.field("skill"), "pdf");
  EXPECT_EQ(pdf.field("description"), "Converts PDF files to text");
  // The folder is pdf-tools but the skill is called pdf: the name comes from the front matter, not
  // from the path.
  EXPECT_EQ(pdf.field("dir"), "my-skills/pdf-tools");
  // The pdf front matter lists no triggers and still 4 are reported, while weather reports just
  // the two it lists.
  EXPECT_EQ(pdf.field("triggers"), "4");
  EXPECT_EQ(loaded[1].field("skill"), "weather");
  EXPECT_EQ(loaded[1].field("triggers"), "2");
  EXPECT_EQ(server.stop(), 0);
}

TEST(SkillsE2E, NothingIsLoadedWhenSwitchedOffOrTheDirectoryIsEmpty) {
  const char* const configs[] = {
      "skills:\n  directory: my-skills\n  auto_load: false\n",
      "skills:\n  directory: \"\"\n  auto_load: true\n",
      "skills:\n  directory: empty-skills\n  auto_load: true\n",
  };
  for (const char* yaml : configs) {
    TempServerDir dir(yaml);
    // Present in each case, so with auto_load off there is a skill that could have been loaded.
    // The third case names a directory that exists but holds nothing.
    dir.writeFile("my-skills/pdf/SKILL.md", "---\nname: pdf\ndescription: d\n---\n");
    std::filesystem::create_directories(dir.root() / "empty-skills");
    ServerProcess server(dir);
    ASSERT_TRUE(server.start()) << yaml;
    // The checks below are for absent lines, so the log is read only after start-up has reported
    // this far.
    ASSERT_TRUE(server.waitForMessage("server listening")) << yaml;
    EXPECT_TRUE(linesWithMessage(server, "loaded OpenClaw skill").empty()) << yaml;
    EXPECT_TRUE(linesWithMessage(server, "loaded OpenClaw skills").empty()) << yaml;
    EXPECT_TRUE(linesWithMessage(server, "failed to load OpenClaw skills").empty()) << yaml;
    EXPECT_EQ(server.stop(), 0) << yaml;
  }
}

TEST(SkillsE2E, ADirectoryThatCannotBeListedIsAWarning) {
  TempServerDir dir("skills:\n  directory: not-a-dir\n  auto_load: true\n");
  dir.writeFile("not-a-dir", "plain file\n");
  // The setting names a plain file, so reading it as a directory fails. The server must still
  // start, and the failure shows up as one log line with the cause and the configured path.
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto warn = server.waitForMessage("failed to load OpenClaw skills");
  ASSERT_TRUE(warn);
  EXPECT_EQ(warn->level(), "warn");
  EXPECT_EQ(warn->field("error"), "failed to read skills directory: readdirent not-a-dir: not a directory");
  EXPECT_EQ(warn->field("dir"), "not-a-dir");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
