#pragma once
// White space as Unicode defines it, so replies with ideographic or
// no-break spaces around them are trimmed like ASCII ones.

#include <string_view>

namespace orbilune::llm {

bool isUnicodeSpace(char32_t r);
// s without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

}  // namespace orbilune::llm
