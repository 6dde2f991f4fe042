#pragma once
// Percent-decoding for path parameters and query texts.

#include <string>
#include <string_view>

namespace orbilune::platform::http {

// Appends the decoded in to out. A '%' not followed by two hex digits is
// kept as it is; with plusIsSpace (query texts) '+' becomes a blank.
void percentDecode(std::string_view in, bool plusIsSpace, std::string& out);

}  // namespace orbilune::platform::http
