#include "pkg/platform/url/escape.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace orbilune::platform {

namespace {

namespace urls = boost::urls;

// The unreserved set plus the sub-delimiters and ":@" that carry no meaning
// inside one segment; "!'()*,;" are percent-encoded even so.
constexpr urls::grammar::lut_chars kSegmentChars = urls::unreserved_chars + ":@&=+$";

}  // namespace

std::string pathSegmentEscape(std::string_view segment) {
  return urls::encode(segment, kSegmentChars);
}

std::string queryEscape(std::string_view value) {
  urls::encoding_opts opts;
  opts.space_as_plus = true;
  return urls::encode(value, urls::unreserved_chars, opts);
}

}  // namespace orbilune::platform
