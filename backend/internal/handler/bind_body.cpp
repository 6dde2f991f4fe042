/*
 * Decides whether a request's content type allows JSON binding and whether its body is blank, both
 * on text with the outer blanks trimmed off.
 */
#include "internal/handler/bind_body.h"

#include <string>

#include "pkg/platform/json/record.h"

namespace orbilune::handler {

namespace {

// These four are the whitespace characters of JSON, so a form feed does not count as blank.
bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

platform::Result<void> checkJsonContentType(const platform::http::Ctx& c) {
  const auto header = c.header("Content-Type");
  if (!header) return {};
  std::string_view media = *header;
  if (const auto semi = media.find(';'); semi != std::string_view::npos) media = media.substr(0, semi);
  const std::string type = lowerAscii(trimBlanks(media));
  // With "Application/JSON; charset=utf-8" the type compared is "application/json"; with ";
  // charset=utf-8" it is empty and passes like an absent header.
  if (type.empty() || type == "application/json" || type.ends_with("+json")) return {};
  return platform::fail("cannot bind a body of content type " + std::string(*header) + " as JSON");
}

bool emptyBody(std::string_view body) { return trimBlanks(body).empty(); }

}  // namespace orbilune::handler
