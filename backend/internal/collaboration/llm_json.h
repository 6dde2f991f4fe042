#pragma once
// Asking the language model for a JSON answer: one user message, the
// planner's fixed model and token budget, the JSON cut out of whatever
// prose the model wraps around it, then decoded into a record.

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/collaboration/task_dag.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/format.h"

namespace orbilune::collaboration {

// Every planning call names this model, whatever vendor is configured.
inline constexpr std::string_view kPlannerModel = "MiniMax-M2.7";
inline constexpr std::int64_t kPlannerMaxTokens = 8192;

// The JSON part of a model reply: after trimming, the span from the first
// "{" to the last "}" when at least one character lies between them; else
// from the first "{" or "[" to the last "]" or "}"; else "".
std::string extractJSON(std::string_view text);

// The JSON text of the model's reply to prompt. A provider error comes back
// unchanged; a reply without JSON fails with "no JSON found in LLM response".
platform::Result<std::string> llmCompleteJSONText(const platform::Context& ctx, const llm::LLMProvider& provider,
                                                  const std::string& prompt, double temperature);

// Fills dest from the model's JSON reply (a record with a decodeJson
// overload, see task_dag.h); a reply that does not decode fails with
// "json unmarshal: %w".
template <class T>
platform::Result<void> llmCompleteJSONRaw(const platform::Context& ctx, const llm::LLMProvider& provider,
                                          const std::string& prompt, T& dest, double temperature) {
  auto text = llmCompleteJSONText(ctx, provider, prompt, temperature);
  if (!text) return platform::fail(text.error());
  if (auto decoded = decodeJson(*text, dest); !decoded) {
    return platform::fail(platform::errorf("json unmarshal: %w", decoded.error()));
  }
  return {};
}

template <class T>
platform::Result<T> llmCompleteJSON(const platform::Context& ctx, const llm::LLMProvider& provider,
                                    const std::string& prompt, double temperature) {
  T value{};
  if (auto filled = llmCompleteJSONRaw(ctx, provider, prompt, value, temperature); !filled) {
    return platform::fail(filled.error());
  }
  return value;
}

}  // namespace orbilune::collaboration
