#pragma once
// The coordinator's reading of a chat text: whether it asks for work,
// whether it confirms a requirement, a leading @mention, and the model's
// reasoning blocks that a room never sees.

#include <optional>
#include <string>
#include <string_view>

namespace orbilune::collaboration {

// A plain substring test over the lower-cased text, so "latest" counts as
// "test"; a long text naming a project, feature or module counts too.
bool NeedsExecution(std::string_view text);

// A confirm word alone, at either end of the text, or inside it after a
// space; single letters a to e pick an offered option.
bool IsConfirmWord(std::string_view text);

struct Mention {
  std::string agent;
  std::string rest;  // may be empty
};
// "@name rest" over the whole text; a line break ends the match.
std::optional<Mention> parseMention(std::string_view text);

// The text without its <think>...</think> blocks (shortest, across lines).
std::string stripThinkTags(std::string_view text);

// Markers by which the model's clarification reply confirms the requirement.
bool carriesConfirmationMarker(std::string_view reply);

}  // namespace orbilune::collaboration
