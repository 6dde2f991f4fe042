/*
 * Compares the JSON text of a bare and a filled skill as whole strings, so key order, escaping and
 * the treatment of empty fields are all fixed.
 */
#include "internal/service/skill/skill_json.h"

#include <gtest/gtest.h>

namespace orbilune::service::skill {
namespace {

TEST(SkillJson, KeysInFieldOrderEmptiesLeftOutOrNull) {
  Skill bare;
  bare.ID = "x";
  // Empty actions and triggers are written as null, while empty metadata disappears.
  EXPECT_EQ(skillToJson(bare),
            R"({"id":"x","name":"","description":"","enabled":false,"actions":null,"triggers":null})");

  Skill full;
  full.ID = "pdf";
  full.Name = "pdf";
  full.Description = "Converts <PDF>";
  full.Enabled.store(true);
  full.Actions = {
      {.Name = "build", .Handler = "openclaw_script", .Config = {{"type", "sh"}, {"script_path", "/s/b.sh"}}},
      {.Name = "execute", .Handler = "openclaw_markdown"}};
  full.Triggers = {"pdf"};
  // Map keys come out sorted whatever the order here, so body precedes source, just as script_path
  // precedes type in the config above.
  full.Metadata = {{"source", "openclaw"}, {"body", "# PDF"}};
  EXPECT_EQ(skillToJson(full),
            R"({"id":"pdf","name":"pdf","description":"Converts \u003cPDF\u003e","enabled":true,)"
            R"("actions":[{"name":"build","handler":"openclaw_script","config":{"script_path":"/s/b.sh","type":"sh"}},)"
            R"({"name":"execute","handler":"openclaw_markdown"}],"triggers":["pdf"],)"
            R"("metadata":{"body":"# PDF","source":"openclaw"}})");
}

}  // namespace
}  // namespace orbilune::service::skill
