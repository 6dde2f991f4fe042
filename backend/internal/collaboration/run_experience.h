#pragma once
// The one experience-library entry a finished run leaves: which tasks
// passed and which failed, why, and a few tags from the task names.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/collaboration/run_records.h"
#include "internal/model/experience_lib.h"
#include "internal/repository/experience_lib_repository.h"
#include "pkg/platform/logger.h"

namespace orbilune::collaboration {

inline constexpr std::string_view kExperienceWorkflowSuccess = "workflow_success";
inline constexpr std::string_view kExperienceWorkflowFailed = "workflow_failed";
inline constexpr std::string_view kExperienceGeneral = "general";

// text when it has at most limit bytes, else its first limit bytes and
// "..." (a multi-byte character may be split).
std::string cutBytes(std::string_view text, std::size_t limit);

// Each name split at white space; one trailing "]" and then one leading
// "【" removed from each word; the words of 3 to 19 bytes, the first 10.
std::vector<std::string> experienceTags(const std::vector<std::string>& taskNames);

// The entry for the run in room, its tasks walked in the table's order:
// verified and completed tasks are successes, failed ones failures. ID and
// times are left for the repository.
model::ExperienceLib buildExperienceRecord(const std::string& room, const WorkflowRun& run);

// Writes the run's entry; a failed write is logged, never retried. Reads
// the run only, so the caller hands in a run whose tasks no longer change.
void evolveExperience(repository::ExperienceLibRepository& experiences, const platform::Logger& log,
                      const std::string& room, const WorkflowRun& run);

}  // namespace orbilune::collaboration
