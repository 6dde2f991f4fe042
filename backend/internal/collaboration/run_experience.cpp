/*
 * Turns a finished run into one experience-library row and saves it. evolveExperience has
 * buildExperienceRecord walk the run's tasks once, sorting names into passed and failed and
 * gathering error texts; category, title, reasons, solution and tags are then derived from those
 * lists. The texts are cut by bytes on the way into the row, and the result of the write ends up
 * in the log, not with the caller.
 */
#include "internal/collaboration/run_experience.h"

#include "pkg/platform/context.h"
#include "pkg/platform/format.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {

namespace {

// These limits count UTF-8 bytes, not characters: a Chinese character takes three, so 100 bytes
// hold 33 of them. cutBytes adds its dots on top, so a cut scene is stored with 103 bytes.
constexpr std::size_t kTitleBytes = 100;
constexpr std::size_t kSceneBytes = 100;
constexpr std::size_t kErrorReasonBytes = 500;
constexpr std::size_t kSolutionBytes = 1000;
constexpr std::size_t kIntentTitleBytes = 50;
constexpr std::size_t kMaxTags = 10;
constexpr std::size_t kMinTagBytes = 3;
constexpr std::size_t kMaxTagBytes = 19;

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// The words of s between runs of Unicode white space.
std::vector<std::string_view> fields(std::string_view s) {
  // start is npos between words and the offset of the open word inside one. The views point into
  // s, so s must outlive them.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    const auto r = platform::decodeRune(s.substr(i));
    // Bytes that do not decode count as part of a word, so broken text never splits one.
    const bool space = r.valid && platform::isSpace(r.rune);
    if (space && start != std::string_view::npos) {
      words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += r.width;
  }
  // A word that reaches the end of s has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

}  // namespace

std::string cutBytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

std::vector<std::string> experienceTags(const std::vector<std::string>& taskNames) {
  std::vector<std::string> tags;
  for (const std::string& name : taskNames) {
    for (std::string_view word : fields(name)) {
      // Stripping comes before the size check, so "【UI]" shrinks to "UI", 2 bytes, and is dropped.
      // Repeated words are not merged; each takes one of the ten places.
      if (word.ends_with("]")) word.remove_suffix(1);
      if (word.starts_with("【")) word.remove_prefix(std::string_view("【").size());
      if (word.size() < kMinTagBytes || word.size() > kMaxTagBytes) continue;
      tags.emplace_back(word);
      if (tags.size() == kMaxTags) return tags;
    }
  }
  return tags;
}

model::ExperienceLib buildExperienceRecord(const std::string& room, const WorkflowRun& run) {
  std::vector<std::string> succeeded;
  std::vector<std::string> failed;
  std::vector<std::string> reasons;
  std::vector<std::string> names;
  // The map is walked by string key, so "task-10" comes before "task-2". Tasks in other states
  // still give their names to the tags but count as neither passed nor failed.
  for (const auto& [id, task] : run.Tasks) {
    if (!task) continue;
    names.push_back(task->Name);
    if (task->Status == kTaskVerified || task->Status == kTaskCompleted) {
      succeeded.push_back(task->Name);
    } else if (task->Status == kTaskFailed) {
      failed.push_back(task->Name);
      if (!task->Error.empty()) reasons.push_back(platform::sprintf("[%s] %s", task->Name, task->Error));
    }
  }

  std::string category(kExperienceGeneral);
  // One passed task is enough for the success category, whatever else failed; the general one
  // stays when both lists are empty.
  if (!succeeded.empty()) {
    category = kExperienceWorkflowSuccess;
  } else if (!failed.empty()) {
    category = kExperienceWorkflowFailed;
  }

  // The total leaves out unfinished and cancelled tasks: 3 verified, 1 failed and 1 cancelled read
  // 3/4. An intent of 1 to 49 bytes replaces this title.
  std::string title = platform::sprintf("工作流执行: %d/%d 成功", succeeded.size(), succeeded.size() + failed.size());
  if (!run.Dag.Intent.empty() && run.Dag.Intent.size() < kIntentTitleBytes) title = run.Dag.Intent;

  std::string solution;
  if (!succeeded.empty()) solution = platform::sprintf("成功完成 %d 个任务: %s", succeeded.size(), joined(succeeded, ", "));
  if (!failed.empty()) {
    if (!solution.empty()) solution += "\n";
    solution += platform::sprintf("失败 %d 个任务: %s", failed.size(), joined(failed, ", "));
  }

  return model::ExperienceLib{.Title = cutBytes(title, kTitleBytes),
                              .Category = std::move(category),
                              .Scene = cutBytes(room, kSceneBytes),
                              .ErrorReason = cutBytes(joined(reasons, "\n"), kErrorReasonBytes),
                              .Solution = cutBytes(solution, kSolutionBytes),
                              .Tags = experienceTags(names),
                              .Verified = true};
}

void evolveExperience(repository::ExperienceLibRepository& experiences, const platform::Logger& log,
                      const std::string& room, const WorkflowRun& run) {
  model::ExperienceLib entry = buildExperienceRecord(room, run);
  if (auto created = experiences.Create(platform::Context::Background(), entry); !created) {
    log.error().err(created.error()).str("run_id", run.ID).msg("failed to write experience");
    return;
  }
  // Read after Create, because buildExperienceRecord leaves the ID unset.
  log.info()
      .str("run_id", run.ID)
      .str("exp_id", entry.ID)
      .str("category", entry.Category)
      .i64("tags", entry.Tags ? static_cast<std::int64_t>(entry.Tags->size()) : 0)
      .msg("experience evolved and saved");
}

}  // namespace orbilune::collaboration
