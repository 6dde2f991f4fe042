/*
 * Fills the clarification template by cutting it at its "%s" and joining both halves around the
 * room, which is inserted verbatim.
 */
#include "internal/collaboration/dialogue_prompts.h"

namespace orbilune::collaboration {

std::string clarificationPrompt(std::string_view room) {
  const std::string_view t = kClarificationPromptTemplate;
  const auto at = t.rfind("%s");
  std::string out;
  out.reserve(t.size() + room.size());
  out.append(t.substr(0, at)).append(room).append(t.substr(at + 2));
  return out;
}

}  // namespace orbilune::collaboration
