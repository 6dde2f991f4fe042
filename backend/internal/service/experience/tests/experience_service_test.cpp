/*
 * Runs the daily evolution against a migrated database, with a fake clock and a fixed time zone,
 * and checks the items, summaries and progress lines it leaves. The repositories and the service
 * share one clock, so a test first moves it to date its tasks and then sets it to the moment at
 * which the evolution should run. Most tests call ProcessDailyEvolution directly; the last two
 * start the background loop and join it by dropping the service before they check the results.
 */
#include "internal/service/experience/experience_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/repository/repositories.h"
#include "internal/service/tests/migrated_db.h"

namespace orbilune::service::experience {
namespace {

using namespace std::chrono;
using model::RawJson;

// Tokyo time for the whole test: local days differ from UTC days.
class TokyoTime {
 public:
  // In a POSIX TZ value the sign is reversed, so "JST-9" is nine hours ahead of UTC. tzset makes
  // the C library take up the changed variable.
  TokyoTime() {
    // Copied into a string because setenv may invalidate the pointer from getenv. An empty old_
    // records that TZ was not set, so the destructor removes it again.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
  }
  ~TokyoTime() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// A local Tokyo time as a point in time.
system_clock::time_point tokyo(sys_days day, hours h, minutes m = 0min) { return day + h + m - 9h; }

class Evolution : public ::testing::Test {
 protected:
  // Declared first so that the zone is in force before the other members are built and is restored
  // after they are gone.
  TokyoTime zone;
  testing::MigratedDb store;
  std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
  // Needs store and clock, so it must stay declared after both.
  repository::Repositories repos = repository::makeRepositories(store.db, clock);
  std::mutex linesMutex;  // guards lines
  std::vector<std::string> lines;
  const platform::Context ctx = platform::Context::Background();

  ExperienceServiceOptions options() {
    ExperienceServiceOptions o;
    o.clock = clock;
    // The loop calls this from its own thread, hence the lock. The text is copied because a
    // string_view does not own it.
    o.printLine = [this](std::string_view line) {
      std::lock_guard lock(linesMutex);
      lines.emplace_back(line);
    };
    return o;
  }

  std::shared_ptr<ExperienceService> service(ExperienceServiceOptions o) {
    return NewExperienceService(repos.experiences, repos.tasks, repos.skills, std::move(o));
  }

  // Dates the task by moving the shared clock, which stays at `created` afterwards, so tests set
  // it again before they run the evolution. A failed ASSERT here leaves only this helper, not the
  // test.
  void addTask(const std::string& id, const std::string& project, const std::string& type, const std::string& status,
               std::optional<std::string> error, system_clock::time_point created) {
    clock->set(created);
    model::Task t{.ID = id, .ProjectID = project, .Type = type, .Status = status, .Payload = RawJson("{}")};
    t.Error = std::move(error);
    ASSERT_TRUE(repos.tasks->Create(ctx, t));
  }

  // The empty type and the limit of -1 ask for items of every type without a cut.
  std::vector<model::ExperienceItem> items() { return repos.experiences->ListByType(ctx, "", -1).value(); }

  // Returns a copy made under the lock, so a test can inspect it while the loop may still print.
  std::vector<std::string> printed() {
    std::lock_guard lock(linesMutex);
    return lines;
  }
};

// The pointer refers into `items`, so the caller must keep that vector alive; null when no item
// has the type.
const model::ExperienceItem* withType(const std::vector<model::ExperienceItem>& items, const std::string& type) {
  for (const auto& i : items) {
    if (i.Type == type) return &i;
  }
  return nullptr;
}

// The tasks sit on both edges of the Tokyo day: 00:00 and 23:59 on March 7 count, 23:59 the day
// before and 00:00 the day after do not. Midnight in Tokyo is 15:00 UTC on the previous day, so a
// cut by UTC days would pick a different set.
TEST_F(Evolution, TwoCodeTasksGiveOneItemPerStatusAndOneSummary) {
  const sys_days d = 2025y / 3 / 7;
  addTask("done", "", "code", "completed", std::nullopt, tokyo(d, 0h));
  addTask("broke", "run-1", "code", "failed", "compile error", tokyo(d, 23h, 59min));
  addTask("day-before", "", "code", "completed", std::nullopt, tokyo(d - days(1), 23h, 59min));
  addTask("day-after", "", "code", "failed", "x", tokyo(d + days(1), 0h));

  clock->set(tokyo(d + days(1), 0h, 1min));
  auto evolution = service(options());
  evolution->ProcessDailyEvolution(ctx);

  const auto written = items();
  ASSERT_EQ(written.size(), 2u);
  const auto* success = withType(written, "success");
  const auto* failure = withType(written, "failure");
  ASSERT_TRUE(success && failure);
  EXPECT_EQ(success->Category, "code");
  EXPECT_EQ(success->Content, "code tasks completed: 1 tasks processed on 2025-03-07");
  EXPECT_EQ(success->Tags, R"(["code", "completed", "2025-03-07"])");
  EXPECT_EQ(success->Frequency, 1);
  EXPECT_EQ(failure->Category, "code");
  // The 2 is the total of the task type over both statuses, while the error count covers the
  // failed task alone.
  EXPECT_EQ(failure->Content,
            "code tasks failed: 1 out of 2 tasks failed on 2025-03-07, with 1 tasks having error messages");
  EXPECT_EQ(failure->Tags, R"(["code", "failed", "2025-03-07"])");
  for (const auto* item : {success, failure}) {
    EXPECT_TRUE(nlohmann::json::accept(item->Tags)) << item->Tags;
  }

  const auto summary = repos.experiences->GetSummaryByDate(ctx, "2025-03-07").value();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->TotalTasks, 2);
  // One completed task out of two, given as a percentage and not as a fraction.
  EXPECT_DOUBLE_EQ(summary->SuccessRate, 50);
  EXPECT_EQ(summary->KeyInsights, R"(["Total tasks processed: 2","Success rate: 50.00%","code tasks: 2"])");
  EXPECT_EQ(printed(), (std::vector<std::string>{"Processing experience evolution for date: 2025-03-07",
                                                 "Experience evolution completed for date: 2025-03-07"}));

  // A rerun writes its items again but never a second summary.
  evolution->ProcessDailyEvolution(ctx);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM experience_summaries"), 1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM experience_items"), 4);
}

TEST_F(Evolution, TagsStayValidJsonForAnyTaskType) {
  const sys_days d = 2025y / 3 / 7;
  // Covers quotes, a backslash, HTML characters and a control character. The last one is an
  // ordinary literal, so it holds a real tab, unlike the raw strings before it.
  const std::vector<std::string> types = {"plain", R"(say "hi")", R"(back\slash)", "<b>&</b>", "tab\there"};
  for (std::size_t i = 0; i < types.size(); ++i) {
    addTask("t" + std::to_string(i), "", types[i], "completed", std::nullopt, tokyo(d, 12h));
  }
  clock->set(tokyo(d + days(1), 0h));
  service(options())->ProcessDailyEvolution(ctx);
  const auto written = items();
  ASSERT_EQ(written.size(), types.size());
  for (const auto& item : written) {
    // With exceptions turned off, malformed text gives a discarded value, so the next check fails
    // and shows the tags instead of the parse throwing.
    const auto tags = nlohmann::json::parse(item.Tags, nullptr, false);
    ASSERT_TRUE(tags.is_array()) << item.Tags;
    // Category holds the task type as it was stored, so this proves that the escaped tag decodes
    // back to the same text.
    EXPECT_EQ(tags, nlohmann::json::array({item.Category, "completed", "2025-03-07"})) << item.Tags;
  }
  EXPECT_EQ(evolutionTags("plain", "completed", "2025-03-07"), R"(["plain", "completed", "2025-03-07"])");
  const auto summary = repos.experiences->GetSummaryByDate(ctx, "2025-03-07").value();
  ASSERT_TRUE(summary);
  EXPECT_TRUE(nlohmann::json::accept(summary->KeyInsights)) << summary->KeyInsights;
}

TEST_F(Evolution, AnEmptyDayGetsASummaryAndNoItems) {
  // At exactly 00:00 on March 8 the day before is already March 7.
  clock->set(tokyo(2025y / 3 / 8, 0h));
  service(options())->ProcessDailyEvolution(ctx);
  EXPECT_TRUE(items().empty());
  const auto summary = repos.experiences->GetSummaryByDate(ctx, "2025-03-07").value();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->TotalTasks, 0);
  // With no tasks the rate must be 0, not the result of dividing zero by zero.
  EXPECT_EQ(summary->SuccessRate, 0);
  EXPECT_EQ(summary->KeyInsights, R"(["Total tasks processed: 0","Success rate: 0.00%"])");
}

TEST_F(Evolution, AFailedTaskListingSkipsTheDay) {
  // Without the table the task listing returns an error.
  store.exec("DROP TABLE tasks");
  clock->set(tokyo(2025y / 3 / 8, 0h));
  service(options())->ProcessDailyEvolution(ctx);
  const auto out = printed();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "Processing experience evolution for date: 2025-03-07");
  // Compares the start only, since the rest is the database's own error text.
  EXPECT_EQ(out[1].rfind("Error getting tasks for evolution: ", 0), 0u) << out[1];
  // No summary row is what tells a failed day from an empty one.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM experience_summaries"), 0);
}

TEST_F(Evolution, TheLoopWakesAtTheNextLocalMidnightAndProcessesTheDayThatEnded) {
  addTask("first", "", "code", "completed", std::nullopt, tokyo(2025y / 3 / 1, 9h));
  clock->set(tokyo(2025y / 3 / 1, 23h, 59min));
  std::vector<system_clock::time_point> waits;  // written by the loop until it ends
  std::promise<void> ended;
  auto o = options();
  // Stands in for the real wait: the first call moves the clock to the requested time and returns
  // false, as if midnight had come. The second returns true, which ends the loop after one
  // processed day. It captures locals by reference, so they are declared before the service and
  // outlive its thread.
  o.waitUntil = [&](const platform::Context&, system_clock::time_point until) {
    waits.push_back(until);
    if (waits.size() == 2) {
      ended.set_value();
      return true;
    }
    clock->set(until);
    return false;
  };
  auto evolution = service(o);
  evolution->StartAutoEvolution(ctx);
  // The time limit turns a loop that never gets to its second wait into a failure instead of a
  // hang.
  ASSERT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
  evolution.reset();  // joins the loop

  // The loop has been joined, so waits can be read without a lock.
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0], tokyo(2025y / 3 / 2, 0h));
  // The second wait is computed with the clock at exactly midnight and must name the next one, or
  // the loop would process the same day again.
  EXPECT_EQ(waits[1], tokyo(2025y / 3 / 3, 0h));
  const auto out = printed();
  EXPECT_NE(std::find(out.begin(), out.end(), "Experience auto-evolution service started"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "Processing experience evolution for date: 2025-03-01"), out.end());
  EXPECT_TRUE(repos.experiences->GetSummaryByDate(ctx, "2025-03-01").value().has_value());
}

TEST_F(Evolution, TheDefaultWaitEndsWithItsContext) {
  // The fake clock stays at noon, so midnight never comes and the built-in wait can end only
  // through its context.
  clock->set(tokyo(2025y / 3 / 1, 12h));
  auto [loopCtx, cancel] = platform::WithCancel(ctx);
  auto evolution = service(options());
  evolution->StartAutoEvolution(loopCtx);
  cancel();
  evolution.reset();  // returns only once the loop has seen the cancel
  // A wait that was cancelled must not be taken for midnight: no day was processed.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM experience_summaries"), 0);
}

}  // namespace
}  // namespace orbilune::service::experience
