/*
 * Drives a skill from description to stored and registered: the generator writes it, the critic
 * judges it, and a passing one goes to the table and then to the registry. A rejected skill is
 * still a successful result, so callers must look at Review.Passes to learn whether anything was
 * kept. Reviewing a supplied definition uses the parser and the critic alone and stores nothing.
 * Generator and critic may be absent; the methods that need them check first.
 */
#include "internal/service/skill/skill_factory.h"

#include <utility>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/format.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill {

using platform::Result;

SkillFactory::SkillFactory(std::shared_ptr<const SkillGenerator> generator, std::shared_ptr<const SkillCritic> critic,
                           orbilune::skill::SkillParser parser, std::shared_ptr<repository::SkillRepository> rows,
                           std::shared_ptr<SkillSystem> registry)
    : generator_(std::move(generator)),
      critic_(std::move(critic)),
      parser_(std::move(parser)),
      rows_(std::move(rows)),
      registry_(std::move(registry)) {}

Result<GeneratedSkill> SkillFactory::Generate(const platform::Context& ctx, const std::string& description,
                                              const std::string& language) const {
  if (!generator_ || !critic_) return platform::fail("skill factory is not available");
  auto generated = generator_->Generate(ctx, {.UserDescription = description, .Language = language});
  if (!generated) return platform::fail(std::move(generated.error()));

  GeneratedSkill out{.ID = platform::newUUIDv4(), .YAML = generated->SkillYAML};
  out.Review = critic_->Review(ctx, &*generated);
  // Without a definition the name and description stay empty. The critic fails such a result, so
  // it does not get past the Passes check below.
  if (generated->Skill) {
    out.Name = generated->Skill->Name;
    out.Description = generated->Skill->Description;
  }
  out.Files.reserve(generated->Code.size());
  for (const auto& [path, content] : generated->Code) {
    out.Files.push_back({.Path = path, .Content = content, .Language = fileLanguage(path)});
  }
  // The rejected draft goes back with its files and issues, under an id that nothing else refers
  // to.
  if (!out.Review.Passes) return out;

  // The row first: a skill the table refused is never registered.
  model::Skill row{.ID = out.ID,
                   .Name = out.Name,
                   .Description = out.Description,
                   .Definition = model::RawJson(out.YAML),
                   .Enabled = true};
  if (auto stored = rows_->Create(ctx, row); !stored) {
    return platform::fail(platform::errorf("failed to save skill: %w", stored.error()));
  }
  // The entry takes the row's id, which ties the two together. The strings are copied because out
  // is still to be returned.
  auto entry = std::make_shared<Skill>();
  entry->ID = out.ID;
  entry->Name = out.Name;
  entry->Description = out.Description;
  entry->Enabled = true;
  registry_->Register(std::move(entry));
  return out;
}

ReviewVerdict SkillFactory::Review(const platform::Context& ctx, const std::string& yaml,
                                   const std::map<std::string, std::string>& code) const {
  // Parsing comes before the critic check, so an unreadable definition reports its own error even
  // when no critic is set.
  auto def = parser_.ParseSkillMD(yaml);
  if (!def) return {.Passes = false, .Issues = {def.error().message()}};
  if (!critic_) return {.Passes = false, .Issues = {"skill critic is not available"}};
  // The generator's result type is filled by hand so that supplied and generated skills go through
  // the same review.
  GenerateResult result{.Skill = std::move(*def), .Code = code, .SkillYAML = yaml};
  return critic_->Review(ctx, &result);
}

Result<std::vector<model::Skill>> SkillFactory::ListEnabled(const platform::Context& ctx) const {
  return rows_->List(ctx, /*enabledOnly=*/true);
}

// This counts registry entries while ListEnabled reads the table, so the two numbers need not
// agree.
std::size_t SkillFactory::RegisteredTools() const { return registry_->List().size(); }

std::string fileLanguage(std::string_view name) {
  // The length check keeps the subtraction below from wrapping around. It also leaves a bare ".go"
  // without a language, while "a.go" gives "go".
  if (name.size() <= 3) return {};
  const std::string_view ending = name.substr(name.size() - 3);
  if (ending == ".go") return "go";
  if (ending == ".js") return "javascript";
  if (ending == ".py") return "python";
  if (ending == ".md") return "markdown";
  return {};
}

}  // namespace orbilune::service::skill
