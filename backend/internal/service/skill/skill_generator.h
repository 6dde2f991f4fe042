#pragma once
// The skill factory's writer: one chat request turns a user's description
// into a skill YAML definition and code skeleton files.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/generate_result.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/skill/skill_definition.h"

namespace orbilune::service::skill {

// Writes each line to standard output in one write.
ConsoleLine stdoutConsole();

inline constexpr double kGeneratorTemperature = 0.7;
inline constexpr std::int64_t kGeneratorMaxTokens = 4096;

struct GenerateRequest {
  std::string UserDescription;
  // "zh" asks for Chinese descriptions; any other value asks for nothing.
  std::string Language;
};

class SkillGenerator {
 public:
  SkillGenerator(std::shared_ptr<llm::LLMProvider> llm, orbilune::skill::SkillParser parser, std::string defaultModel,
                 std::vector<std::string> builtinTools, ConsoleLine console = stdoutConsole());

  // The context goes to the provider unchanged, so its end ends the request.
  platform::Result<GenerateResult> Generate(const platform::Context& ctx, const GenerateRequest& req) const;
  void SetBuiltinTools(std::vector<std::string> tools);
  std::string buildPrompt(std::string_view description, std::string_view language) const;

 private:
  const std::shared_ptr<llm::LLMProvider> llm_;
  const orbilune::skill::SkillParser parser_;
  const std::string defaultModel_;
  const ConsoleLine console_;
  mutable std::mutex toolsMu_;  // guards builtinTools_
  std::vector<std::string> builtinTools_;
};

// The tool lines the prompt offers at start-up, one per built-in tool.
const std::vector<std::string>& generatorBuiltinTools();

std::shared_ptr<SkillGenerator> NewSkillGenerator(std::shared_ptr<llm::LLMProvider> llm,
                                                  orbilune::skill::SkillParser parser, std::string defaultModel,
                                                  std::vector<std::string> builtinTools);

}  // namespace orbilune::service::skill
