#pragma once
// Clean-ups of a model's reply text: reasoning that some models leak into
// the answer is taken out before callers see it.

#include <string>
#include <string_view>

namespace orbilune::llm {

// Removes every "<think>" ... "</think>" block (lines included; an unclosed
// "<think>" stays) and trims white space at both ends. A reply without a
// block keeps its buffer.
std::string stripThinkBlocks(std::string text);

// Drops lines of leaked reasoning ("Let's try", "首先" ...) from a reply that
// also carries structured content (fences, braces, headings, tables, lists).
// A reply without both is returned as it is (its buffer kept), and so is
// one that would lose every line.
std::string cleanReasoningText(std::string text);

}  // namespace orbilune::llm
