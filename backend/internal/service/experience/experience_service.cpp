/*
 * Turns each finished day's tasks into experience items and one daily summary. A background loop
 * sleeps until local midnight, then fetches the previous day's tasks, writes one item per task
 * type and status, and finally the summary. Failures are printed, not returned, so one bad write
 * doesn't stop the loop. Clock, output and waiting all come from the options, which lets a caller
 * drive the loop without real time passing.
 */
#include "internal/service/experience/experience_service.h"

#include <algorithm>
#include <utility>

#include "pkg/platform/format.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/local_day.h"
#include "pkg/platform/stderr_log.h"

namespace orbilune::service::experience {

using model::Task;
using platform::Context;
using platform::Result;
using std::chrono::system_clock;

namespace {

// Adds the whole seconds and the nanosecond part, then casts to the system clock's own tick, which
// may be coarser than a nanosecond on some platforms.
system_clock::time_point timeOf(const model::DateTime& t) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(t.unix()) + std::chrono::nanoseconds(t.nanosecond())));
}

std::string jsonString(std::string_view s) {
  std::string out;
  platform::appendJsonString(out, s, platform::JsonEscape::GoEncoder);
  return out;
}

// Members keyed by text in the order each key first appears.
template <class V>
struct FirstSeen {
  std::vector<std::pair<std::string, V>> entries;
  // Searches linearly and adds an empty value for a new key. Adding can move the stored entries,
  // so a returned reference must be used before the next new key is looked up.
  V& operator[](const std::string& key) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    if (it != entries.end()) return it->second;
    return entries.emplace_back(key, V{}).second;
  }
};

}  // namespace

// Builds the array by hand with a space after each comma, while each part is escaped as a JSON
// string. The values a, failed and d give ["a", "failed", "d"].
std::string evolutionTags(std::string_view taskType, std::string_view status, std::string_view date) {
  return "[" + jsonString(taskType) + ", " + jsonString(status) + ", " + jsonString(date) + "]";
}

ExperienceService::ExperienceService(std::shared_ptr<repository::ExperienceRepository> expRepo,
                                     std::shared_ptr<repository::TaskRepository> taskRepo,
                                     std::shared_ptr<repository::SkillRepository> skillRepo,
                                     ExperienceServiceOptions options)
    : expRepo_(std::move(expRepo)),
      taskRepo_(std::move(taskRepo)),
      skillRepo_(std::move(skillRepo)),
      options_(std::move(options)) {
  // The clock has to be settled first, because the default wait below captures it.
  options_.clock = platform::requireClock(std::move(options_.clock), "ExperienceService");
  if (!options_.printLine) options_.printLine = [](std::string_view line) { platform::stderrLog(line); };
  if (!options_.waitUntil) {
    // Returns true when the context has ended and false when the time has come. It sleeps at most
    // a minute at a time and then reads the clock again, so a changed system clock is noticed:
    // with 150 seconds left it waits 60, 60 and 30.
    options_.waitUntil = [clock = options_.clock](const Context& ctx, system_clock::time_point until) {
      for (;;) {
        const auto now = clock->now();
        if (now >= until) return ctx.isDone();
        const auto left = std::min<system_clock::duration>(until - now, std::chrono::minutes(1));
        if (ctx.waitFor(std::chrono::duration_cast<platform::Clock::duration>(left))) return true;
      }
    };
  }
}

// The loop's thread uses this object through a raw pointer, so it must be stopped and joined
// before the members are destroyed.
ExperienceService::~ExperienceService() { loop_.cancelAndJoin(); }

std::shared_ptr<ExperienceService> NewExperienceService(std::shared_ptr<repository::ExperienceRepository> expRepo,
                                                        std::shared_ptr<repository::TaskRepository> taskRepo,
                                                        std::shared_ptr<repository::SkillRepository> skillRepo,
                                                        ExperienceServiceOptions options) {
  return std::make_shared<ExperienceService>(std::move(expRepo), std::move(taskRepo), std::move(skillRepo),
                                             std::move(options));
}

void ExperienceService::print(std::string_view line) const { options_.printLine(line); }

void ExperienceService::StartAutoEvolution(const Context& ctx) {
  loop_ = platform::spawn(ctx, [this](const Context& loopCtx) { runLoop(loopCtx); });
  print("Experience auto-evolution service started");
}

// Waits before working, so starting the service doesn't process anything at once. The next
// midnight is worked out afresh from the clock in every round, and a cancelled wait is the only
// way out.
void ExperienceService::runLoop(const Context& ctx) {
  for (;;) {
    const auto midnight = platform::nextLocalMidnight(options_.clock->now());
    if (options_.waitUntil(ctx, midnight)) return;
    ProcessDailyEvolution(ctx);
  }
}

void ExperienceService::ProcessDailyEvolution(const Context& ctx) {
  const std::string date = platform::localDateBefore(options_.clock->now());
  print(platform::sprintf("Processing experience evolution for date: %s", date));
  // A failed fetch ends the run before anything is written. A day without tasks isn't a failure:
  // it writes no items but still goes on to the summary.
  auto tasks = getTasksByDate(ctx, date);
  if (!tasks) {
    print(platform::sprintf("Error getting tasks for evolution: %v", tasks.error()));
    return;
  }
  analyzeTasks(ctx, *tasks, date);
  generateDailySummary(ctx, *tasks, date);
  print(platform::sprintf("Experience evolution completed for date: %s", date));
}

// Every task created on the local date, whatever its project: the range
// query takes the day's bounds, and the local date of each task decides.
Result<std::vector<Task>> ExperienceService::getTasksByDate(const Context& ctx, const std::string& date) {
  const auto start = platform::localDayStart(date);
  if (!start) return platform::fail(platform::errorf("invalid date %q", date));
  // Takes the next midnight instead of adding 24 hours, since a local day can be 23 or 25 hours
  // long when the clocks change.
  const auto end = platform::nextLocalMidnight(*start);
  auto listed = taskRepo_->ListCreatedBetween(ctx, model::DateTime(*start, std::chrono::seconds(0)),
                                              model::DateTime(end, std::chrono::seconds(0)));
  if (!listed) return platform::fail(listed.error());
  std::vector<Task> out;
  for (auto& t : *listed) {
    // A task stamped exactly at the end bound already has the next day's date, so it is dropped
    // here even if the query returned it.
    if (platform::localDateText(timeOf(t.CreatedAt)) == date) out.push_back(std::move(t));
  }
  return out;
}

void ExperienceService::analyzeTasks(const Context& ctx, const std::vector<Task>& tasks, const std::string& date) {
  // Groups by type, then status, holding pointers into the caller's tasks, which outlive this map.
  // First-seen order makes the items come out in the order of the tasks.
  FirstSeen<FirstSeen<std::vector<const Task*>>> byType;
  for (const Task& t : tasks) byType[t.Type][t.Status].push_back(&t);
  for (const auto& [taskType, byStatus] : byType.entries) {
    // Sums over all statuses of the type before any item is written, because the failure text
    // needs the whole: 3 completed and 2 failed tasks read as "2 out of 5 tasks failed".
    std::size_t typeTotal = 0;
    for (const auto& [status, group] : byStatus.entries) typeTotal += group.size();
    for (const auto& [status, group] : byStatus.entries) {
      generateExperienceItems(ctx, taskType, status, date, group, typeTotal);
    }
  }
}

void ExperienceService::generateExperienceItems(const Context& ctx, const std::string& taskType,
                                                const std::string& status, const std::string& date,
                                                const std::vector<const Task*>& tasks, std::size_t typeTotal) {
  if (tasks.empty()) return;
  const bool failed = status == "failed";
  std::string content;
  if (failed) {
    // An error that is present but empty doesn't count as a message.
    const auto withError = std::count_if(tasks.begin(), tasks.end(),
                                         [](const Task* t) { return t->Error && !t->Error->empty(); });
    content = platform::sprintf("%s tasks failed: %d out of %d tasks failed on %s, with %d tasks having error messages",
                                taskType, tasks.size(), typeTotal, date, static_cast<int64_t>(withError));
  } else {
    content = platform::sprintf("%s tasks %s: %d tasks processed on %s", taskType, status, tasks.size(), date);
  }
  model::ExperienceItem item;
  item.Type = failed ? "failure" : "success";
  item.Category = taskType;
  item.Content = std::move(content);
  item.Tags = evolutionTags(taskType, status, date);
  // A failed write is printed and the remaining groups still get their items.
  if (auto created = expRepo_->Create(ctx, item); !created) {
    print(platform::sprintf("Error creating experience item: %v", created.error()));
  }
}

void ExperienceService::generateDailySummary(const Context& ctx, const std::vector<Task>& tasks,
                                             const std::string& date) {
  const auto total = static_cast<int64_t>(tasks.size());
  const auto completed =
      std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.Status == "completed"; });
  // The check on the total avoids dividing by zero on a day without tasks, which gets a rate of 0.
  // Otherwise it is a percentage: 2 completed out of 3 is stored as about 66.67.
  const double rate = total > 0 ? static_cast<double>(completed) / static_cast<double>(total) * 100 : 0;

  FirstSeen<int64_t> perType;
  for (const Task& t : tasks) ++perType[t.Type];
  // A JSON array of sentences: the total, the success rate with two decimals, then one count per
  // type in first-seen order.
  std::string insights = "[" + jsonString(platform::sprintf("Total tasks processed: %d", total)) + "," +
                         jsonString(platform::sprintf("Success rate: %.2f%%", rate));
  for (const auto& [taskType, n] : perType.entries) {
    insights += "," + jsonString(platform::sprintf("%s tasks: %d", taskType, n));
  }
  insights += "]";

  // Only a summary that was found ends the method here; if the check itself fails, the error is
  // printed and the write is still tried.
  auto existing = expRepo_->GetSummaryByDate(ctx, date);
  if (!existing) {
    print(platform::sprintf("Error checking existing summary: %v", existing.error()));
  } else if (*existing) {
    return;  // a day's summary is written once
  }
  model::ExperienceSummary summary;
  summary.Date = date;
  summary.TotalTasks = total;
  summary.SuccessRate = rate;
  summary.KeyInsights = std::move(insights);
  if (auto created = expRepo_->CreateSummary(ctx, summary); !created) {
    print(platform::sprintf("Error creating experience summary: %v", created.error()));
  }
}

}  // namespace orbilune::service::experience
