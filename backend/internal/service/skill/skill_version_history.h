#pragma once
// The versions of each skill, in memory only: no table holds them, the map
// starts empty with every start and nothing adds to it yet, so every list
// is empty. Readers take mu_ shared.

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::service::skill {

struct SkillVersionHistory {
  std::string ID;
  std::string SkillID;
  std::string Version;
  std::string SkillMD;
  std::string Files;
  std::string Signature;
  std::string CreatedAt;
};

class SkillVersions {
 public:
  // The skill's versions in stored order; none for an unknown id.
  std::vector<SkillVersionHistory> List(std::string_view skillID) const;

 private:
  mutable std::shared_mutex mu_;  // guards history_
  std::map<std::string, std::vector<SkillVersionHistory>, std::less<>> history_;
};

}  // namespace orbilune::service::skill
