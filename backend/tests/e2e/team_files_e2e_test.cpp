// Start-up with the two files of the configs directory: a bad template file
// stops the server before logging exists, a bad team file is a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;

// Either stops the server with exit code 1 and the one reason on stderr,
// before anything reaches stdout or the log file (its directory exists).
TEST(TeamFilesE2E, MalformedAgentTemplatesStopBeforeLogging) {
  struct Case {
    const char* name;
    const char* yaml;
    const char* reason;  // stderr from "failed to load" on
  };
  // The first text breaks YAML syntax with a list that is never closed. The second parses, but
  // gives a single word where skills needs a list, so it fails only when the values are read into
  // their types.
  const Case cases[] = {
      {"malformed", "templates: [\n",
       "failed to load agent templates: yaml: line 2: end of sequence flow not found"},
      {"of the wrong shape", "templates:\n  - name: a\n    skills: many\n",
       "failed to load agent templates: yaml: unmarshal errors:\n"
       "  line 3: cannot unmarshal !!str `many` into []string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempServerDir dir;
    dir.makeLogsDir();
    dir.writeConfigsFile("agent_templates.yaml", c.yaml);
    ServerProcess server(dir);
    // launch() and waitExit() replace the start() and stop() of the other tests, since this
    // process has to end by itself.
    ASSERT_TRUE(server.launch());
    EXPECT_EQ(server.waitExit(), 1);
    const std::string err = server.stderrText();
    const auto from = err.find("failed to load");
    // Must be fatal: substr with npos would throw std::out_of_range.
    ASSERT_NE(from, std::string::npos) << err;
    // Whatever precedes the reason is cut off, but the comparison runs to the end of stderr, so
    // further output after it fails the test.
    EXPECT_EQ(err.substr(from), c.reason);
    EXPECT_TRUE(server.stdoutLines().empty());
    EXPECT_FALSE(fs::exists(dir.cfgDir() / "logs" / "orbilune.log"));
  }
}

// One start-up: the team file's text, whether a warning is expected, and the count the "dev teams
// loaded" line must report.
struct TeamsCase {
  const char* name;
  std::optional<std::string> devteamYaml;  // none: no file
  bool warns;
  int teams;
};
// googletest finds this overload by argument lookup and prints the case name when a check fails,
// not the raw bytes of the struct.
void PrintTo(const TeamsCase& c, std::ostream* os) { *os << c.name; }

class DevTeamsAtStartup : public ::testing::TestWithParam<TeamsCase> {};

TEST_P(DevTeamsAtStartup, LogsThePathAndTheCount) {
  const TeamsCase& tc = GetParam();
  TempServerDir dir;
  if (tc.devteamYaml) dir.writeConfigsFile("devteam.yaml", *tc.devteamYaml);
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());

  // The lines are kept in one local vector, so the iterators found below stay valid and their
  // order is the order of logging.
  std::vector<LogLine> lines = server.logLines();
  const auto at = [&](std::string_view message) {
    return std::find_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.message() == message; });
  };
  const auto loading = at("loading dev teams from");
  const auto failed = at("failed to load dev teams");
  const auto loaded = at("dev teams loaded");
  const auto starting = at("orbilune server starting");
  ASSERT_NE(loading, lines.end());
  // This line is required in every case: after a failed load the server goes on and reports 0
  // teams.
  ASSERT_NE(loaded, lines.end());
  ASSERT_NE(starting, lines.end());
  EXPECT_EQ(loading->level(), "info");
  EXPECT_EQ(loading->field("path"), (dir.cfgDir() / "configs" / "devteam.yaml").string());
  EXPECT_EQ(loaded->level(), "info");
  EXPECT_EQ(loaded->field("teams"), std::to_string(tc.teams));
  EXPECT_LT(loading, loaded);
  EXPECT_LT(loaded, starting);
  if (tc.warns) {
    ASSERT_NE(failed, lines.end());
    EXPECT_EQ(failed->level(), "warn");
    EXPECT_TRUE(failed->field("error").value_or("").starts_with("yaml: ")) << failed->raw;
    EXPECT_LT(loading, failed);
    EXPECT_LT(failed, loaded);
  } else {
    // The streamed text is evaluated only when the check fails, and then failed points at a real
    // line; end() is not dereferenced.
    EXPECT_EQ(failed, lines.end()) << failed->raw;
  }
  EXPECT_EQ(server.stop(), 0);
}

// A missing file gives no warning, while broken syntax and members of the wrong type do. In
// TwoTeams the second team has no members and still counts. The names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevTeamsAtStartup,
    ::testing::Values(TeamsCase{"NoFile", std::nullopt, false, 0},
                      TeamsCase{"Malformed", "teams:\n  - id: a\n    members: {\n", true, 0},
                      TeamsCase{"WrongShape", "teams:\n  - id: a\n    members: everyone\n", true, 0},
                      TeamsCase{"TwoTeams",
                                "teams:\n"
                                "  - id: devteam\n    name: 开发团队\n    members:\n"
                                "      - {id: coordinator, name: 协调者, role: coordinator, max_load: 3}\n"
                                "  - id: content\n    name: 内容团队\n",
                                false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbilune::testing
