#pragma once
// Percent-encoding of texts put into a URL (the decoder for incoming paths
// is http/percent.h). Hex digits are upper case.

#include <string>
#include <string_view>

namespace orbilune::platform {

// One path segment: everything but letters, digits, "-._~" and ":@&=+$" is
// encoded, so "/", "?", "%", ";" and "," can never change the path.
// "a b/c%" -> "a%20b%2Fc%25".
std::string pathSegmentEscape(std::string_view segment);

// One query value or form field: only letters, digits and "-._~" stay, and
// a blank becomes "+". "a b&c" -> "a+b%26c".
std::string queryEscape(std::string_view value);

}  // namespace orbilune::platform
