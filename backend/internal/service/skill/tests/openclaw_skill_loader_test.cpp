/*
 * Tests loading skill folders from disk into a SkillSystem. A case writes a tree below a temporary
 * directory, runs the loader over it through load, then checks the returned count, the registry
 * and the log lines. The registry and the log stream live as long as the case, so a second load
 * acts on what the first one left. The registry starts with built-in skills, which is why sizes
 * are compared with 20 and not with 0.
 */
#include "internal/service/skill/openclaw_skill_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/tests/file_text.h"

namespace orbilune::service::skill {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// The extra text is put directly before the closing "---", so it has to be whole lines, each
// ending in a newline.
std::string skillMd(const std::string& name, const std::string& description, const std::string& extra = "") {
  return "---\nname: " + name + "\ndescription: " + description + "\n" + extra + "---\n\n# " + name + "\n\nSteps.\n";
}

class SkillLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log goes to a temporary file that disappears when it is closed, so a case can read back
    // what the loader wrote.
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    logger_ = platform::Logger(std::make_shared<platform::LogSink>(out_));
    system_ = NewSkillSystem(onThisProcess());
  }
  void TearDown() override {
    // The logger is replaced before the stream is closed, so the fixture no longer holds a logger
    // that writes to a closed file.
    logger_ = platform::Logger();
    std::fclose(out_);
  }

  // Each call builds a new loader; only the registry and the logger carry over. The result is the
  // number of folders loaded, or the error.
  platform::Result<int> load(const std::string& dir) {
    return NewOpenClawSkillLoader(system_, logger_).LoadFromDirectory(dir);
  }

  std::vector<std::string> logLines() {
    const std::string text = platform::testing::readAll(out_);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      // The time varies; everything else is checked whole.
      const auto t = l.find(",\"time\":\"");
      // The searched text is 9 characters long, so t + 9 is the first character of the time. With
      // t = 10 and a one-character time, the closing quote is at 20 and 20 + 1 - 10 = 11
      // characters go: the key, the value and its quote.
      if (t != std::string::npos) l.erase(t, l.find('"', t + 9) + 1 - t);
      lines.push_back(l);
    }
    return lines;
  }

  testing::TempDir dir_;
  std::FILE* out_ = nullptr;
  platform::Logger logger_;
  std::shared_ptr<SkillSystem> system_;
};

TEST_F(SkillLoader, TheIdComesFromTheFrontMatterAndTheRecordKeepsTheFolder) {
  // The folder and the name differ on purpose; with equal names the lookups below could not tell
  // which one gave the id.
  dir_.write("pdf-tools/SKILL.md", skillMd("pdf", "Converts PDF files to text", "not_use_for: images\n"));
  auto loaded = load(dir_.str());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, 1);
  EXPECT_FALSE(system_->Get("pdf-tools"));
  const auto skill = system_->Get("pdf");
  ASSERT_TRUE(skill);
  const std::string folder = dir_.str() + "/pdf-tools";
  EXPECT_EQ(skill->Name, "pdf");
  EXPECT_EQ(skill->Description, "Converts PDF files to text");
  EXPECT_TRUE(skill->Enabled.load());
  // With no triggers key, the words come from the description in lower case; "to" is left out,
  // which gives the four that the log line counts.
  EXPECT_EQ(skill->Triggers, (std::vector<std::string>{"converts", "pdf", "files", "text"}));
  ASSERT_EQ(skill->Actions.size(), 1u);
  EXPECT_EQ(skill->Actions[0].Name, "execute");
  EXPECT_EQ(skill->Actions[0].Handler, "openclaw_markdown");
  EXPECT_EQ(skill->Actions[0].Config, (Value::Map{{"skill_dir", folder}, {"body", "# pdf\n\nSteps."}}));
  // The three folder paths are recorded although none of these folders exists here, so an entry
  // does not prove that there is something on disk.
  EXPECT_EQ(skill->Metadata, (Value::Map{{"source", "openclaw"},
                                         {"skill_dir", folder},
                                         {"scripts", folder + "/scripts"},
                                         {"references", folder + "/references"},
                                         {"assets", folder + "/assets"},
                                         {"body", "# pdf\n\nSteps."},
                                         {"not_use_for", "images"}}));
  EXPECT_EQ(logLines(), std::vector<std::string>{
                            "{\"level\":\"info\",\"component\":\"skill_loader\",\"skill\":\"pdf\",\"description\":"
                            "\"Converts PDF files to text\",\"dir\":\"" +
                            folder + "\",\"triggers\":4,\"message\":\"loaded OpenClaw skill\"}"});
}

TEST_F(SkillLoader, OnlyScriptFilesBecomeActionsInNameOrder) {
  dir_.write("tools/SKILL.md", skillMd("tools", "Builds things"));
  dir_.write("tools/scripts/build.sh", "echo hi\n");
  dir_.write("tools/scripts/notes.txt", "notes\n");
  // A hidden file and a folder are no actions even with a script extension, so the extension alone
  // does not decide.
  dir_.write("tools/scripts/.hidden.py", "print()\n");
  dir_.mkdir("tools/scripts/sub.py");
  ASSERT_TRUE(load(dir_.str()));
  auto skill = system_->Get("tools");
  ASSERT_TRUE(skill);
  ASSERT_EQ(skill->Actions.size(), 1u);
  EXPECT_EQ(skill->Actions[0].Name, "build");
  EXPECT_EQ(skill->Actions[0].Handler, "openclaw_script");
  EXPECT_EQ(skill->Actions[0].Config,
            (Value::Map{{"script_path", dir_.str() + "/tools/scripts/build.sh"}, {"type", "sh"}}));

  // The type ignores case, but the name loses its extension only when that is in lower case:
  // "Run.PY" keeps its full name with type "py". It also sorts first, since capitals come before
  // small letters.
  dir_.write("tools/scripts/Run.PY", "");
  dir_.write("tools/scripts/a.ts", "");
  dir_.write("tools/scripts/z.bash", "");
  dir_.write("tools/scripts/m.js", "");
  // Loading the same directory again replaces the skill's single action with the full list of
  // five.
  ASSERT_TRUE(load(dir_.str()));
  skill = system_->Get("tools");
  std::vector<std::pair<std::string, Value>> got;
  for (const auto& a : skill->Actions) got.emplace_back(a.Name, a.Config.at("type"));
  EXPECT_EQ(got, (std::vector<std::pair<std::string, Value>>{{"Run.PY", Value("py")},
                                                             {"a", Value("ts")},
                                                             {"build", Value("sh")},
                                                             {"m", Value("js")},
                                                             {"z", Value("bash")}}));
}

TEST_F(SkillLoader, WithoutScriptsTheMarkdownActionStands) {
  dir_.write("file/SKILL.md", skillMd("as-file", "Scripts is a file"));
  dir_.write("file/scripts", "not a folder");
  dir_.write("empty/SKILL.md", skillMd("empty", "Scripts is empty"));
  dir_.mkdir("empty/scripts");
  dir_.write("only-text/SKILL.md", skillMd("only-text", "No script in scripts"));
  dir_.write("only-text/scripts/readme.md", "");
  // An error turns into -1 here, so it cannot be mistaken for a count. The three folders cover
  // scripts being a file, an empty folder and a folder without any script.
  ASSERT_EQ(load(dir_.str()).value_or(-1), 3);
  for (const char* id : {"as-file", "empty", "only-text"}) {
    const auto skill = system_->Get(id);
    ASSERT_TRUE(skill) << id;
    ASSERT_EQ(skill->Actions.size(), 1u) << id;
    EXPECT_EQ(skill->Actions[0].Handler, "openclaw_markdown") << id;
  }
}

TEST_F(SkillLoader, AFolderNamingABuiltinReplacesItAndTheLaterFolderWins) {
  dir_.write("a-reader/SKILL.md", skillMd("file_reader", "First reader"));
  dir_.write("b-reader/SKILL.md", skillMd("file_reader", "Second reader", "triggers: []\n"));
  // Both folders count as loaded although they share one id. The registry stays at 20 because that
  // id belongs to a built-in, which is replaced and not added to.
  ASSERT_EQ(load(dir_.str()).value_or(-1), 2);
  EXPECT_EQ(system_->List().size(), 20u);
  const auto skill = system_->Get("file_reader");
  EXPECT_EQ(skill->Description, "Second reader");
  EXPECT_TRUE(skill->Triggers.empty());  // an explicit empty list is not filled in
  EXPECT_EQ(skill->Actions.at(0).Handler, "openclaw_markdown");
  EXPECT_EQ(*skill->Metadata.at("source").getString(), "openclaw");
}

TEST_F(SkillLoader, BrokenFoldersAreLoggedAndSkippedOthersLoad) {
  dir_.write("a-broken/SKILL.md", "no front matter");
  dir_.mkdir("b-no-skill-md");
  // The description is quoted because a plain YAML value cannot contain a colon followed by a
  // space. Its "Triggers:" part gives the one trigger "go", in place of words from the sentence.
  dir_.write("c-good/SKILL.md", skillMd("good", "\"Works. Triggers: go\""));
  dir_.write("loose-file.md", skillMd("loose", "A file, not a folder"));
  // The link leads to a valid skill, so following it would raise the count to 2; the expected 1
  // shows that links are passed over.
  fs::create_directory_symlink(dir_.path() / "c-good", dir_.path() / "d-link");
  auto loaded = load(dir_.str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, 1);
  ASSERT_TRUE(system_->Get("good"));
  EXPECT_EQ(system_->Get("good")->Triggers, std::vector<std::string>{"go"});
  EXPECT_FALSE(system_->Get("loose"));
  const auto lines = logLines();
  // Only the unparsable folder and the loaded one are logged. The folder without SKILL.md, the
  // loose file and the link leave no line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "{\"level\":\"warn\",\"component\":\"skill_loader\",\"error\":\"failed to parse SKILL.md: SKILL.md "
            "must start with YAML frontmatter (---)\",\"skill_dir\":\"" +
                dir_.str() + "/a-broken\",\"message\":\"failed to parse skill\"}");
  EXPECT_NE(lines[1].find("\"message\":\"loaded OpenClaw skill\""), std::string::npos);
}

TEST_F(SkillLoader, AMissingDirectoryLoadsNothingQuietlyAFileIsAnError) {
  const std::string missing = dir_.str() + "/none";
  // A missing directory is a success with count 0 and a debug line, so a caller need not create it
  // first.
  auto none = load(missing);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
  EXPECT_EQ(logLines(), std::vector<std::string>{"{\"level\":\"debug\",\"component\":\"skill_loader\",\"dir\":\"" +
                                                 missing + "\",\"message\":\"skills directory does not exist\"}"});

  // A path that exists but is no directory is an error that names the path, and the registry keeps
  // its 20 skills.
  const std::string file = dir_.write("plain", "x").string();
  auto failed = load(file);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "failed to read skills directory: readdirent " + file + ": not a directory");
  EXPECT_EQ(system_->List().size(), 20u);
}

}  // namespace
}  // namespace orbilune::service::skill
