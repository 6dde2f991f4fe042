/*
 * Builds the JSON text of a whole, unstreamed chat completion: one assistant message with the
 * given content, finished with "stop".
 */
#include "tests/harness/fake_chat_vendor.h"

#include <nlohmann/json.hpp>

namespace orbilune::testing {

std::string chatCompletion(const std::string& content) {
  return nlohmann::json{{"id", "c1"},
                        {"object", "chat.completion"},
                        {"model", "m"},
                        {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}},
                                      {"finish_reason", "stop"}}}}}
      .dump();
}

}  // namespace orbilune::testing
