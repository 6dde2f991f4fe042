/*
 * Sends one prompt to the language model and cuts the JSON out of the reply text.
 * llmCompleteJSONText fails when the provider fails or when extractJSON comes back empty; the JSON
 * is not parsed here, so malformed text between the braces still passes.
 */
#include "internal/collaboration/llm_json.h"

#include "pkg/platform/call_limit.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {

std::string extractJSON(std::string_view text) {
  text = platform::trimSpace(text);
  const auto open = text.find('{');
  const auto close = text.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
    return std::string(text.substr(open, close - open + 1));
  }
  // A bare list, or "{}" with nothing between its braces.
  const auto first = text.find_first_of("{[");
  // For "[1, 2]" the test above finds no brace and this span returns the whole list; for "{}" open
  // is 0 and close is 1, so close > open + 1 is false and the pair is picked up here.
  const auto last = text.find_last_of("]}");
  if (first != std::string_view::npos && last != std::string_view::npos && first < last) {
    return std::string(text.substr(first, last - first + 1));
  }
  return {};
}

platform::Result<std::string> llmCompleteJSONText(const platform::Context& ctx, const llm::LLMProvider& provider,
                                                  const std::string& prompt, double temperature) {
  llm::ChatRequest req;
  req.Model = std::string(kPlannerModel);
  req.Messages = {{"user", prompt}};
  req.Temperature = temperature;
  req.MaxTokens = kPlannerMaxTokens;
  // A plan is made for a run, whose context ends only at shutdown.
  auto [callCtx, cancel] = platform::WithTimeout(ctx, platform::kBackgroundCallLimit);
  auto resp = provider.Chat(callCtx, req);
  cancel();
  if (!resp) return platform::fail(resp.error());
  std::string json = extractJSON(resp->Content);
  if (json.empty()) return platform::fail("no JSON found in LLM response");
  return json;
}

}  // namespace orbilune::collaboration
