/*
 * Checks SkillParser from outside, by the fields it fills and the exact error texts it gives.
 * Small YAML texts go through ParseSkillMD, which fails either while decoding or while validating,
 * and each of the two stages has its own message prefix. ParseFromFile is run on a temporary
 * directory that holds one good file.
 */
#include "pkg/skill/skill_definition.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace orbilune::skill {
namespace {

namespace fs = std::filesystem;

TEST(SkillParser, RefusalsNameTheFirstMissingFieldInsideTheirWrapper) {
  struct Case {
    const char* name;
    const char* yaml;
    const char* error;
  };
  // The first five rows decode and then fail validation, so they carry the "invalid SKILL.md"
  // prefix; the last two fail in decoding. Action indexes count from zero, so the second action is
  // action[1].
  const Case cases[] = {
      {"empty text", "", "invalid SKILL.md: name is required"},
      {"no description", "name: x\n", "invalid SKILL.md: description is required"},
      {"no actions", "name: x\ndescription: d\nactions: []\n", "invalid SKILL.md: at least one action is required"},
      {"first action without a name", "name: x\ndescription: d\nactions:\n  - handler: file_reader\n",
       "invalid SKILL.md: action[0]: name is required"},
      {"second action without a handler",
       "name: x\ndescription: d\nactions:\n  - name: read\n    handler: file_reader\n  - name: write\n",
       "invalid SKILL.md: action[1]: handler is required"},
      {"a list where a text belongs", "name: [a, b]\n",
       "failed to parse SKILL.md YAML: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"},
      {"a repeated key", "name: a\nname: b\n",
       "failed to parse SKILL.md YAML: yaml: unmarshal errors:\n  line 2: mapping key \"name\" already defined at line "
       "1"},
  };
  const SkillParser parser;
  for (const auto& c : cases) {
    auto def = parser.ParseSkillMD(c.yaml);
    // ASSERT leaves the test here on an unexpected success, before error() is read from a result
    // that has none.
    ASSERT_FALSE(def) << c.name;
    EXPECT_EQ(def.error().message(), c.error) << c.name;
  }
}

TEST(SkillParser, ValidationFailureStaysTheCause) {
  // Both actions lack a handler, and the expected text names index 0, so validation stops at the
  // first gap.
  auto def = SkillParser().ParseSkillMD("name: x\ndescription: d\nactions:\n  - name: a\n  - name: b\n");
  ASSERT_FALSE(def);
  ASSERT_TRUE(def.error().cause());
  // The cause is the bare validation error, without the prefix that the outer message adds.
  EXPECT_EQ(def.error().cause()->message(), "action[0]: handler is required");
}

TEST(SkillParser, SyntaxErrorIsWrapped) {
  auto def = SkillParser().ParseSkillMD("name: [unclosed\n");
  ASSERT_FALSE(def);
  // Only the prefix is compared, since the line number and the reason come from the YAML library.
  EXPECT_TRUE(def.error().message().starts_with("failed to parse SKILL.md YAML: yaml: line ")) << def.error().message();
}

TEST(SkillParser, ReadsEveryFieldAndIgnoresUnknownKeys) {
  // The key colour is the unknown one. It must neither fail the parse nor disturb the fields
  // around it.
  const char* yaml = R"(name: weather
description: Fetches the weather
colour: blue
triggers: [weather, forecast]
dependencies: [curl]
openclaw_version: "1.2"
parameters:
  - name: city
    type: string
    required: yes
    default: 5
    enum: [a, b]
actions:
  - name: fetch
    description: get it
    handler: api_caller
    parameters:
      - name: url
        type: string
    config:
      timeout: 30
      verbose: true
      tags: [x]
)";
  auto def = SkillParser().ParseSkillMD(yaml);
  ASSERT_TRUE(def) << def.error().message();
  EXPECT_EQ(def->Name, "weather");
  EXPECT_EQ(def->Triggers, (std::vector<std::string>{"weather", "forecast"}));
  EXPECT_EQ(def->Dependencies, std::vector<std::string>{"curl"});
  EXPECT_EQ(def->OpenClawVersion, "1.2");
  ASSERT_EQ(def->Parameters.size(), 1u);
  // The text gives the word yes, not true; a bool field has to accept it.
  EXPECT_TRUE(def->Parameters[0].Required);
  // The default keeps its YAML type: an unquoted 5 is a number, not the text "5".
  EXPECT_EQ(def->Parameters[0].Default, platform::Value(5));
  EXPECT_EQ(def->Parameters[0].Enum, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(def->Actions.size(), 1u);
  const SkillAction& a = def->Actions[0];
  EXPECT_EQ(a.Handler, "api_caller");
  EXPECT_EQ(a.Description, "get it");
  ASSERT_EQ(a.Parameters.size(), 1u);
  EXPECT_EQ(a.Parameters[0].Name, "url");
  EXPECT_EQ(a.Config.at("timeout"), platform::Value(30));
  EXPECT_EQ(a.Config.at("verbose"), platform::Value(true));
  // Config values keep their nesting, so tags arrives as a list Value that holds one text.
  EXPECT_EQ(a.Config.at("tags"), platform::Value(platform::Value::List{"x"}));
}

TEST(SkillParser, FileThatCannotBeReadIsNamedQuoted) {
  // mkdtemp replaces the X's in place, so it needs a writable string, and tmpl holds the real
  // directory name only after the call.
  std::string tmpl = (fs::temp_directory_path() / "skill-def-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const std::string missing = (dir / "none.yaml").string();
  const std::string good = (dir / "ok.yaml").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is parsed below.
  std::ofstream(good) << "name: x\ndescription: d\nactions:\n  - name: a\n    handler: h\n";

  auto gone = SkillParser().ParseFromFile(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(),
            "failed to read SKILL.md file \"" + missing + "\": open " + missing + ": no such file or directory");
  // A directory can be opened but not read, so the message says "read" where the missing file's
  // says "open".
  auto isDir = SkillParser().ParseFromFile(dir.string());
  ASSERT_FALSE(isDir);
  EXPECT_EQ(isDir.error().message(),
            "failed to read SKILL.md file \"" + dir.string() + "\": read " + dir.string() + ": is a directory");
  auto ok = SkillParser().ParseFromFile(good);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->Actions.at(0).Handler, "h");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orbilune::skill
