#pragma once
// Small text routines the social-operations routes share: telling a video
// content type, and taking a labelled line ("Title: ...") out of a model's
// answer.

#include <string>
#include <string_view>

namespace orbilune::service::workspace::delivery {

// True when contentType, trimmed and in lower case, is "short_video" or "video".
bool isVideoContentType(std::string_view contentType);

// The rest of the first line of text that, trimmed, begins with label and
// then ":" (else "-"), trimmed; "" when no line does. Exact bytes: letter
// case counts and only the ASCII marks match.
std::string extractLabeledLine(std::string_view text, std::string_view label);

}  // namespace orbilune::service::workspace::delivery
