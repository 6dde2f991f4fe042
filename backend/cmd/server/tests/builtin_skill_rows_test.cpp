/*
 * Checks how ensureBuiltinSkillRows brings the skill table in line with the skill registry, using
 * a migrated database and the real skill system. Each test runs the function, then compares two
 * results: the rows left in the table and the log lines, which Log captures in a temporary file
 * and parses back. The first test covers an empty table and a repeated run, the second covers rows
 * already in the way and a table that is gone.
 */
#include "cmd/server/builtin_skill_rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/schema.h"
#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/tests/file_text.h"

namespace orbilune::server {
namespace {

using nlohmann::json;

// A log sink in a temporary file, read back as the lines' messages and ids.
struct Log {
  // The sink gets the bare FILE pointer, so file must be declared before sink: members are built
  // in this order and destroyed in reverse, which keeps the file open as long as the struct holds
  // the sink.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::shared_ptr<platform::LogSink> sink = std::make_shared<platform::LogSink>(file.get());
  platform::Logger logger{sink};

  std::vector<json> lines() const {
    // Lines the sink still holds have to reach the file before it is read.
    sink->flush();
    std::vector<json> out;
    const std::string text = platform::testing::readAll(file.get());
    // Each log line is one JSON object ending in a newline. Text after the last newline is not
    // parsed, so an unfinished line is ignored instead of making the parse throw.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      out.push_back(json::parse(text.substr(at, end - at)));
    }
    return out;
  }
  // "level message skill_id" of each line.
  std::multiset<std::string> summary() const {
    std::multiset<std::string> out;
    for (const auto& l : lines()) {
      // A field that a line lacks becomes an empty string. The multiset ignores the order of lines
      // but keeps duplicates, so a skill reported twice would show.
      out.insert(l.value("level", "") + " " + l.value("message", "") + " " + l.value("skill_id", ""));
    }
    return out;
  }
};

class BuiltinSkillRows : public ::testing::Test {
 protected:
  void SetUp() override {
    rows = repository::NewSkillRepository(db, platform::systemClock());
  }
  std::vector<repository::Skill> stored() {
    // Passing false lets disabled rows through: the second test counts its disabled file_reader
    // row among its four.
    auto all = rows->List(bg, false);
    EXPECT_TRUE(all) << all.error().message();
    // A failed list is recorded as a test failure and read as no rows, so the caller's own checks
    // still run.
    return all.value_or(std::vector<repository::Skill>{});
  }

  const platform::Context bg = platform::Context::Background();
  service::testing::MigratedDb store;
  const std::shared_ptr<platform::orm::Db> db = store.db;
  std::shared_ptr<repository::SkillRepository> rows;
  std::shared_ptr<service::skill::SkillSystem> skills = service::skill::NewSkillSystem(service::skill::onThisProcess());
};

TEST_F(BuiltinSkillRows, FourDefinedBuiltinsGetARowOnceAndTheOthersAWarningEachTime) {
  Log first;
  ensureBuiltinSkillRows(*skills, *rows, first.logger);
  std::multiset<std::string> want;
  // The expected lines come from the registry, one per skill, so this comparison needs no edit
  // when a skill is added. The fixed counts of 4 and 16 below do.
  for (const auto& s : skills->List()) {
    want.insert(builtinSkillDefinitions().contains(s->ID) ? "info builtin skill created " + s->ID
                                                          : "warn no builtin definition for skill " + s->ID);
  }
  EXPECT_EQ(first.summary(), want);

  const auto four = stored();
  // Stops here on a wrong count, since the lookups by id further down dereference their rows.
  ASSERT_EQ(four.size(), 4u);
  for (const auto& row : four) {
    SCOPED_TRACE(row.ID);
    const auto record = skills->Get(row.ID);
    ASSERT_TRUE(record);
    // The registry names the row; only the definition is the YAML text.
    EXPECT_EQ(row.Name, record->Name);
    EXPECT_EQ(row.Description, record->Description);
    EXPECT_EQ(row.Definition, model::RawJson(builtinSkillDefinitions().at(row.ID)));
    EXPECT_TRUE(row.Enabled);
    EXPECT_FALSE(row.CreatedAt.isZero());
  }
  // The registry's description is Chinese while the YAML below describes the same skill in
  // English, so a row filled from the wrong source would fail one of these checks.
  EXPECT_EQ(skills->Get("file_reader")->Description, "读取本地文件系统的文件内容");
  EXPECT_EQ(*rows->GetByID(bg, "file_reader").value()->Definition,
            "name: file_reader\ndescription: Reads local file content\ntriggers:\n  - read file\n  - cat\nactions:\n"
            "  - name: read\n    handler: file_reader\n  - name: list_dir\n    handler: file_reader");
  EXPECT_EQ(*rows->GetByID(bg, "code_executor").value()->Definition,
            "name: code_executor\ndescription: Executes code snippets\ntriggers:\n  - run code\n  - execute code\n"
            "actions:\n  - name: execute\n    handler: code_executor\n  - name: validate\n    handler: code_executor\n"
            "  - name: list_languages\n    handler: code_executor");
  EXPECT_EQ(*rows->GetByID(bg, "web_search").value()->Definition,
            "name: web_search\ndescription: Searches the internet via DuckDuckGo\ntriggers:\n  - search\n  - google\n"
            "actions:\n  - name: search\n    handler: web_search");
  EXPECT_EQ(*rows->GetByID(bg, "shell_command").value()->Definition,
            "name: shell_command\ndescription: Runs safe shell commands\ntriggers:\n  - run command\n  - shell\n"
            "actions:\n  - name: run\n    handler: shell_command");

  // The YAML definitions are not JSON: a list of the rows carries them as strings.
  const auto listed = repository::toJson(four);
  ASSERT_TRUE(listed) << listed.error().message();
  const json parsed = json::parse(*listed);
  ASSERT_EQ(parsed.size(), 4u);
  for (const auto& row : parsed) {
    EXPECT_EQ(row["definition"], builtinSkillDefinitions().at(row["id"].get<std::string>()));
  }

  Log second;
  ensureBuiltinSkillRows(*skills, *rows, second.logger);
  EXPECT_EQ(second.summary().count("info builtin skill created file_reader"), 0u);
  // The four skills stored by the first run are now silent, and the 16 without a definition are
  // warned about again.
  EXPECT_EQ(second.lines().size(), 16u);
  EXPECT_EQ(stored().size(), 4u);
}

TEST_F(BuiltinSkillRows, ARowThatExistsIsLeftAsItIsAndFailuresSkipOnlyTheirSkill) {
  // A row of its own under the id, and another row that holds web_search's name.
  repository::Skill mine{.ID = "file_reader", .Name = "mine", .Definition = model::RawJson("{}"), .Enabled = false};
  ASSERT_TRUE(rows->Create(bg, mine));
  // The id web_search stays free but its name is taken, so the lookup finds no row and it is the
  // create that fails.
  repository::Skill squatter{.ID = "other", .Name = skills->Get("web_search")->Name};
  ASSERT_TRUE(rows->Create(bg, squatter));

  Log log;
  ensureBuiltinSkillRows(*skills, *rows, log.logger);
  const auto summary = log.summary();
  EXPECT_EQ(summary.count("info builtin skill created file_reader"), 0u);
  EXPECT_EQ(summary.count("warn failed to create builtin skill web_search"), 1u);
  EXPECT_EQ(summary.count("info builtin skill created code_executor"), 1u);
  const auto kept = rows->GetByID(bg, "file_reader").value();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Name, "mine");
  EXPECT_FALSE(kept->Enabled);
  EXPECT_EQ(stored().size(), 4u);  // mine, other, code_executor, shell_command

  // A lookup that fails is warned about per skill, and nothing is created.
  ASSERT_TRUE(db->exec(bg, "DROP TABLE skills"));
  Log broken;
  ensureBuiltinSkillRows(*skills, *rows, broken.logger);
  const auto lines = broken.lines();
  // One line per registered skill, including those without a definition: the lookup comes before
  // the definition is sought, and its failure ends the work on that skill alone.
  ASSERT_EQ(lines.size(), skills->List().size());
  for (const auto& l : lines) {
    EXPECT_EQ(l["message"], "failed to check existing skill");
    EXPECT_FALSE(l.value("error", "").empty());
  }
}

}  // namespace
}  // namespace orbilune::server
