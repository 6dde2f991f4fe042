#pragma once
// Lexical path forms as the skill folders' paths are written: clean, join
// and parent folder of slash-separated paths, without touching the disk.

#include <string>
#include <string_view>

namespace orbilune::service {

// The shortest equivalent path: no "." or "x/.." elements, no repeated or
// trailing slashes; "" becomes ".".
std::string cleanPath(std::string_view path);
// The non-empty parts joined with "/" and cleaned; "" when all are empty.
std::string joinPath(std::string_view a, std::string_view b);
// All but the last element, cleaned; "." when there is no slash.
std::string dirOfPath(std::string_view path);

}  // namespace orbilune::service
