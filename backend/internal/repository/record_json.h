#pragma once
// JSON of the repository records: keys are the column names, the optional
// task fields and empty raw results/configs are left out, raw JSON bytes
// are spliced in as they are, and times use DateTime's JSON form.
//
// Raw bytes are stored unchecked, so a writer fails, and writes nothing,
// when one of them is not JSON: the document must never come out broken.

#include <string>
#include <string_view>
#include <vector>

#include "internal/model/experience.h"
#include "internal/repository/models.h"
#include "internal/repository/records.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

platform::Result<std::string> toJson(const Agent& agent);
platform::Result<std::string> toJson(const Project& project);
platform::Result<std::string> toJson(const ProjectAgent& member);
platform::Result<std::string> toJson(const Task& task);
platform::Result<std::string> toJson(const Skill& skill);
platform::Result<std::string> toJson(const AgentSkill& assignment);
platform::Result<std::string> toJson(const SandboxFile& file);
platform::Result<std::string> toJson(const ProjectArtifact& artifact);
platform::Result<std::string> toJson(const KeyValueModel& kv);
platform::Result<std::string> toJson(const model::ExperienceItem& item);
platform::Result<std::string> toJson(const model::ExperienceSummary& summary);

// A JSON array of the records; an empty list gives []. The first record
// that cannot be written fails the whole array.
template <class T>
platform::Result<std::string> toJson(const std::vector<T>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto one = toJson(records[i]);
    if (!one) return one;
    if (i) out += ',';
    out += *one;
  }
  out += ']';
  return out;
}

// A task from a client's JSON object. payload and result keep their value's
// text exactly (a JSON null becomes the four characters null); the other
// fields are read leniently: keys match without regard to case, unknown
// keys are ignored, a missing key or null leaves the field as it was (an
// optional one becomes absent on null), and a value of the wrong type fails.
platform::Result<Task> taskFromJson(std::string_view body);

}  // namespace orbilune::repository
