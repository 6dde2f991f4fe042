#pragma once
// The skill factory's reviewer: fixed rules on a generated definition and
// its code files, then a second opinion from the model.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/skill_generator.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"

namespace orbilune::service::skill {

inline constexpr std::string_view kCriticFallbackModel = "minimax";
inline constexpr double kCriticTemperature = 0;
inline constexpr std::int64_t kCriticMaxTokens = 1024;

struct ReviewVerdict {
  bool Passes = false;
  // Empty exactly when Passes.
  std::vector<std::string> Issues;
};

class SkillCritic {
 public:
  // modelName: the review request's model, as given.
  SkillCritic(std::shared_ptr<llm::LLMProvider> llm, std::string modelName);

  // Never fails: a model that cannot be asked is one more issue. result may
  // be null; without a definition nothing else is checked or asked.
  ReviewVerdict Review(const platform::Context& ctx, const GenerateResult* result) const;

  const std::string& ModelName() const { return modelName_; }

 private:
  std::vector<std::string> reviewWithLLM(const platform::Context& ctx, const GenerateResult& result) const;

  const std::shared_ptr<llm::LLMProvider> llm_;
  const std::string modelName_;
};

// modelName empty → "minimax".
std::shared_ptr<SkillCritic> NewSkillCritic(std::shared_ptr<llm::LLMProvider> llm, std::string modelName);

// The rule checks the critic runs before asking the model.
std::vector<std::string> checkSkillDefinition(const orbilune::skill::SkillDefinition& def);
std::vector<std::string> checkCode(const std::map<std::string, std::string>& code);

}  // namespace orbilune::service::skill
