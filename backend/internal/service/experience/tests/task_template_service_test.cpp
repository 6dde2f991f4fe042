/*
 * Exercises the task template service over a database store, with a clock that moves when a test
 * advances it. Googletest builds a new fixture object for each test, and inside it the service and
 * the tests share one repository, so a write through the service can be read back through the
 * service, the repository or plain SQL. The SQL checks the stored form and also sets up states the
 * tests do not reach through the service, such as an edited built-in or undecodable variables.
 * Tests that need the built-ins call EnsureBuiltIn first.
 */
#include "internal/service/experience/task_template_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/service/tests/migrated_db.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::experience {
namespace {

using namespace std::chrono_literals;

class Templates : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: the store and clock must come before the
  // repository that takes them, and the repository before the service.
  testing::MigratedDb store;
  // The repository is handed this same clock object, so advance() in a test moves the time that
  // later writes are stamped with.
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  std::shared_ptr<repository::TaskTemplateRepository> repo = repository::NewTaskTemplateRepository(store.db, clock);
  std::shared_ptr<TaskTemplateService> service = NewTaskTemplateService(repo);
  const platform::Context ctx = platform::Context::Background();

  std::vector<std::string> storedIDs() {
    std::vector<std::string> ids;
    for (const auto& t : repo->List(ctx).value()) ids.push_back(t.ID);
    return ids;
  }

  // Stores a small valid template and returns it with the ID that Create wrote into it, which
  // callers use for later lookups. The check is an EXPECT because a fatal ASSERT can't be used in
  // a function that returns a value.
  TaskTemplate userTemplate(const std::string& name) {
    TaskTemplate t;
    t.Name = name;
    t.Type = "code";
    t.Prompt = "{{x}}";
    // The values are name, description, default and required, in that order.
    t.Variables = {{"x", "the x", "1", true}};
    EXPECT_TRUE(service->Create(ctx, t));
    return t;
  }
};

TEST_F(Templates, EnsureBuiltInWritesTheFourOnceAndNeverRefreshes) {
  ASSERT_TRUE(service->EnsureBuiltIn(ctx));
  // The two counts together show that the table holds the four built-ins and nothing else.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates"), 4);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates WHERE is_built_in = 1"), 4);
  for (const char* id : {"builtin-code-review", "builtin-research", "builtin-chat", "builtin-bug-fix"}) {
    EXPECT_TRUE(repo->GetByID(ctx, id).value().has_value()) << id;
  }
  const auto review = repo->GetByID(ctx, "builtin-code-review").value().value();
  EXPECT_EQ(review.Name, "代码审查");
  EXPECT_EQ(review.Prompt, "请审查以下代码：\n{{code}}\n重点关注：{{focus}}");
  EXPECT_EQ(review.Variables, (std::vector<TemplateVariable>{{"code", "待审查的代码", "", true},
                                                             {"focus", "重点关注点", "性能和安全性", false}}));
  // Compares the raw column text, so the key order (name, description, default, required) and the
  // unescaped Chinese characters are part of what is expected.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates WHERE id = 'builtin-code-review' AND variables = ?",
                        {R"([{"name":"code","description":"待审查的代码","default":"","required":true},)"
                         R"({"name":"focus","description":"重点关注点","default":"性能和安全性","required":false}])"}),
            1);

  // A second start adds nothing and keeps an edited built-in as it is; one
  // removed by other means comes back.
  store.exec("UPDATE task_templates SET prompt = 'edited' WHERE id = 'builtin-chat'");
  store.exec("DELETE FROM task_templates WHERE id = 'builtin-research'");
  // One of the four rows was deleted, so this call has to insert exactly one: 3 + 1 = 4. The
  // edited prompt survives because rows that exist are not rewritten.
  ASSERT_TRUE(service->EnsureBuiltIn(ctx));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates"), 4);
  EXPECT_EQ(repo->GetByID(ctx, "builtin-chat").value()->Prompt, "edited");
  EXPECT_TRUE(repo->GetByID(ctx, "builtin-research").value().has_value());
}

TEST_F(Templates, BuiltInDefinitionsAreTheShippedTexts) {
  const auto builtIns = TaskTemplateService::BuiltInTemplates();
  // Fatal on purpose: the loop below runs to builtIns.size() and indexes want with it, so a fifth
  // built-in would read past the array.
  ASSERT_EQ(builtIns.size(), 4u);
  struct Want {
    const char* id;
    const char* type;
    const char* prompt;
    std::vector<TemplateVariable> variables;
  };
  // Entries are compared by position, so they must stand in the order BuiltInTemplates returns
  // them.
  const Want want[] = {
      {"builtin-code-review", "code", "请审查以下代码：\n{{code}}\n重点关注：{{focus}}",
       {{"code", "待审查的代码", "", true}, {"focus", "重点关注点", "性能和安全性", false}}},
      {"builtin-research", "research",
       "请对以下主题进行深入研究：\n主题：{{topic}}\n深度：{{depth}}\n\n请提供全面、准确分析报告。",
       {{"topic", "研究主题", "", true}, {"depth", "研究深度", "中等", false}}},
      {"builtin-chat", "chat", "{{context}}\n---\n我的问题是：{{question}}",
       {{"question", "问题", "", true}, {"context", "背景上下文", "", false}}},
      {"builtin-bug-fix", "code",
       "请帮助修复以下 Bug：\n描述：{{description}}\n\n相关代码：\n{{code}}\n\n请提供问题分析和修复方案。",
       {{"description", "Bug 描述", "", true}, {"code", "相关代码", "", false}}},
  };
  for (std::size_t i = 0; i < builtIns.size(); ++i) {
    EXPECT_EQ(builtIns[i].ID, want[i].id);
    EXPECT_EQ(builtIns[i].Type, want[i].type) << want[i].id;
    EXPECT_EQ(builtIns[i].Prompt, want[i].prompt) << want[i].id;
    EXPECT_EQ(builtIns[i].Variables, want[i].variables) << want[i].id;
    EXPECT_TRUE(builtIns[i].IsBuiltIn) << want[i].id;
  }
  // Want has no name or description, so some of these are checked here by index, following the
  // order above.
  EXPECT_EQ(builtIns[1].Description, "对某个主题进行深入研究和总结");
  EXPECT_EQ(builtIns[2].Name, "聊天助手");
  EXPECT_EQ(builtIns[3].Name, "Bug 修复");
  EXPECT_EQ(builtIns[3].Description, "分析并修复代码中的 bug");
}

TEST_F(Templates, DeleteLeavesBuiltInsAndRemovesUserTemplates) {
  ASSERT_TRUE(service->EnsureBuiltIn(ctx));
  const TaskTemplate mine = userTemplate("mine");
  // Deleting a built-in reports success although the row stays, so a caller can't tell from the
  // result that nothing was removed.
  EXPECT_TRUE(service->Delete(ctx, "builtin-chat"));
  EXPECT_TRUE(service->GetByID(ctx, "builtin-chat").value().has_value());
  EXPECT_TRUE(service->Delete(ctx, mine.ID));
  EXPECT_FALSE(service->GetByID(ctx, mine.ID).value().has_value());
  // An unknown id is a success as well.
  EXPECT_TRUE(service->Delete(ctx, "no-such-template"));
  // Four built-ins plus one user template, less the one deleted, leaves four.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates"), 4);
}

// The caller fills in both an ID and the built-in flag, and Create must override both. Otherwise a
// user template could pass as a built-in, which Delete leaves in place.
TEST_F(Templates, CreateTakesANewIdAndNeverABuiltInFlag) {
  TaskTemplate t;
  t.ID = "my-own-id";
  t.IsBuiltIn = true;
  t.Name = "bare";
  ASSERT_TRUE(service->Create(ctx, t));
  EXPECT_NE(t.ID, "my-own-id");
  // 36 characters is the length of a UUID in its hyphenated form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(t.ID.size(), 36u);
  const auto stored = repo->GetByID(ctx, t.ID).value().value();
  EXPECT_FALSE(stored.IsBuiltIn);
  EXPECT_TRUE(stored.Variables.empty());
  // A template without variables is stored as an empty JSON array, not as null or an empty text.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM task_templates WHERE id = ? AND variables = '[]'", {t.ID}), 1);
  const auto read = service->GetByID(ctx, t.ID).value().value();
  EXPECT_TRUE(read.Variables.empty());
  EXPECT_FALSE(read.IsBuiltIn);
  EXPECT_FALSE(repo->GetByID(ctx, "my-own-id").value().has_value());
}

TEST_F(Templates, ListShowsBuiltInsFirstThenNewestUserTemplates) {
  ASSERT_TRUE(service->EnsureBuiltIn(ctx));
  // Each template needs its own creation time, here one and two hours after the start, or newest
  // first would have nothing to sort by.
  clock->advance(1h);
  const TaskTemplate older = userTemplate("older");
  clock->advance(1h);
  const TaskTemplate newer = userTemplate("newer");
  const auto listed = service->List(ctx).value();
  // Four built-ins and two user templates. This is fatal because the checks below index up to 5.
  ASSERT_EQ(listed.size(), 6u);
  // Only the flag is checked, so the order among the built-ins is left open.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(listed[i].IsBuiltIn) << listed[i].ID;
  EXPECT_EQ(listed[4].ID, newer.ID);
  EXPECT_EQ(listed[5].ID, older.ID);
  EXPECT_EQ(listed[5].Variables, (std::vector<TemplateVariable>{{"x", "the x", "1", true}}));

  // Stored variables that do not decode read back as none.
  store.exec("UPDATE task_templates SET variables = 'not json' WHERE id = ?", {older.ID});
  EXPECT_TRUE(service->GetByID(ctx, older.ID).value()->Variables.empty());
}

TEST_F(Templates, UpdateKeepsCreatedAtAndMovesUpdatedAt) {
  const TaskTemplate created = userTemplate("before");
  auto read = service->GetByID(ctx, created.ID).value().value();
  // Kept aside before the update, as the reference for both time checks at the end.
  const auto createdAt = read.CreatedAt;
  clock->advance(90min);
  read.Name = "after";
  read.Variables.push_back({"y", "", "", false});
  ASSERT_TRUE(service->Update(ctx, read));
  const auto again = service->GetByID(ctx, created.ID).value().value();
  EXPECT_EQ(again.Name, "after");
  // The one variable from userTemplate plus the one added above.
  EXPECT_EQ(again.Variables.size(), 2u);
  EXPECT_TRUE(again.CreatedAt.equal(createdAt));
  // 90 minutes are 5400 seconds. The creation time can serve as the base because the clock did not
  // move between creating the template and the advance.
  EXPECT_EQ(again.UpdatedAt.unix(), createdAt.unix() + 90 * 60);
}

}  // namespace
}  // namespace orbilune::service::experience
