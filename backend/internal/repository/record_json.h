#pragma once
// JSON of the repository records: keys are the column names, the optional
// task fields and empty raw results/configs are left out, raw JSON bytes
// are spliced in as they are, and times use DateTime's JSON form.

#include <string>
#include <vector>

#include "internal/model/experience.h"
#include "internal/repository/models.h"
#include "internal/repository/records.h"

namespace orbilune::repository {

std::string toJson(const Agent& agent);
std::string toJson(const Project& project);
std::string toJson(const ProjectAgent& member);
std::string toJson(const Task& task);
std::string toJson(const Skill& skill);
std::string toJson(const AgentSkill& assignment);
std::string toJson(const SandboxFile& file);
std::string toJson(const ProjectArtifact& artifact);
std::string toJson(const KeyValueModel& kv);
std::string toJson(const model::ExperienceItem& item);
std::string toJson(const model::ExperienceSummary& summary);

// A JSON array of the records; an empty list gives [].
template <class T>
std::string toJson(const std::vector<T>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    out += toJson(records[i]);
  }
  out += ']';
  return out;
}

}  // namespace orbilune::repository
