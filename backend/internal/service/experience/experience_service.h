#pragma once
// ExperienceService: once a day, at local midnight, turns the day before's
// tasks into experience items (one per task type and status) and one daily
// summary. Its progress lines go to stderr, not to the JSON log.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/task.h"
#include "internal/repository/experience_repository.h"
#include "internal/repository/skill_repository.h"
#include "internal/repository/task_repository.h"
#include "pkg/platform/background.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::experience {

struct ExperienceServiceOptions {
  std::shared_ptr<const platform::WallClock> clock;
  // Receives each progress line; stderr with the date and time in front when unset.
  std::function<void(std::string_view)> printLine;
  // Blocks until the clock reads `until` or ctx ends; true when ctx ended.
  // Unset: waits on ctx in slices of at most a minute, so a clock that
  // jumps is noticed.
  std::function<bool(const platform::Context& ctx, std::chrono::system_clock::time_point until)> waitUntil;
};

class ExperienceService {
 public:
  // skillRepo is kept for later lessons; the evolution does not read it.
  ExperienceService(std::shared_ptr<repository::ExperienceRepository> expRepo,
                    std::shared_ptr<repository::TaskRepository> taskRepo,
                    std::shared_ptr<repository::SkillRepository> skillRepo, ExperienceServiceOptions options = {});
  // Stops the daily loop and waits for it.
  ~ExperienceService();
  ExperienceService(const ExperienceService&) = delete;
  ExperienceService& operator=(const ExperienceService&) = delete;

  // Starts the daily loop in the background (until ctx ends or the service
  // goes) and prints "Experience auto-evolution service started".
  void StartAutoEvolution(const platform::Context& ctx);
  // Processes the local calendar day before now. Failures are printed, never returned.
  void ProcessDailyEvolution(const platform::Context& ctx);

 private:
  void runLoop(const platform::Context& ctx);
  void print(std::string_view line) const;
  platform::Result<std::vector<model::Task>> getTasksByDate(const platform::Context& ctx, const std::string& date);
  void analyzeTasks(const platform::Context& ctx, const std::vector<model::Task>& tasks, const std::string& date);
  void generateExperienceItems(const platform::Context& ctx, const std::string& taskType, const std::string& status,
                               const std::string& date, const std::vector<const model::Task*>& tasks,
                               std::size_t typeTotal);
  void generateDailySummary(const platform::Context& ctx, const std::vector<model::Task>& tasks,
                            const std::string& date);

  std::shared_ptr<repository::ExperienceRepository> expRepo_;
  std::shared_ptr<repository::TaskRepository> taskRepo_;
  std::shared_ptr<repository::SkillRepository> skillRepo_;
  ExperienceServiceOptions options_;
  // Last: the loop uses the members above until it is joined.
  platform::Task loop_;
};

std::shared_ptr<ExperienceService> NewExperienceService(std::shared_ptr<repository::ExperienceRepository> expRepo,
                                                        std::shared_ptr<repository::TaskRepository> taskRepo,
                                                        std::shared_ptr<repository::SkillRepository> skillRepo,
                                                        ExperienceServiceOptions options = {});

// The tags of an evolution item: the three values as JSON strings, joined
// by ", " inside brackets.
std::string evolutionTags(std::string_view taskType, std::string_view status, std::string_view date);

}  // namespace orbilune::service::experience
