#pragma once
// The skill factory as the factory routes use it: the model writes a skill
// from a description, the critic reviews it, and only a skill that passes
// is stored as a row (its YAML as the definition) and registered, without
// actions or triggers. Also reviews a definition a caller sends, and lists
// what is enabled.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/skill.h"
#include "internal/service/skill/skill_critic.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/skill/skill_definition.h"

namespace orbilune::repository {
class SkillRepository;
}

namespace orbilune::service::skill {

class SkillGenerator;
class SkillSystem;

struct SkillFile {
  std::string Path;
  std::string Content;
  std::string Language;  // fileLanguage(Path)
};

struct GeneratedSkill {
  // Made for every generation; names a row and an entry only when the
  // review passed.
  std::string ID;
  std::string Name;
  std::string Description;
  std::string YAML;
  std::vector<SkillFile> Files;
  ReviewVerdict Review;
};

class SkillFactory {
 public:
  SkillFactory(std::shared_ptr<const SkillGenerator> generator, std::shared_ptr<const SkillCritic> critic,
               orbilune::skill::SkillParser parser, std::shared_ptr<repository::SkillRepository> rows,
               std::shared_ptr<SkillSystem> registry);

  // Errors: the generator's own text, or "failed to save skill: %w" when
  // a passing skill cannot be stored (it is then not registered either).
  platform::Result<GeneratedSkill> Generate(const platform::Context& ctx, const std::string& description,
                                            const std::string& language) const;
  // A definition that does not read fails with the reader's error as its
  // one issue, and the model is not asked.
  ReviewVerdict Review(const platform::Context& ctx, const std::string& yaml,
                       const std::map<std::string, std::string>& code) const;
  // The enabled rows by name, whatever made them.
  platform::Result<std::vector<model::Skill>> ListEnabled(const platform::Context& ctx) const;
  // Every registry entry, enabled or not.
  std::size_t RegisteredTools() const;
  bool HasGenerator() const { return generator_ != nullptr; }
  bool HasCritic() const { return critic_ != nullptr; }

 private:
  const std::shared_ptr<const SkillGenerator> generator_;
  const std::shared_ptr<const SkillCritic> critic_;
  const orbilune::skill::SkillParser parser_;
  const std::shared_ptr<repository::SkillRepository> rows_;
  const std::shared_ptr<SkillSystem> registry_;
};

// "go", "javascript", "python" or "markdown" by the last three characters
// of a name longer than three; anything else is "".
std::string fileLanguage(std::string_view name);

}  // namespace orbilune::service::skill
