#include "pkg/platform/http/multipart.h"

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/percent.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::http {

namespace {

constexpr std::string_view kCrlf = "\r\n";

Error badForm(std::string message) { return httpError(400, std::move(message)); }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct HeaderValue {
  std::string type;  // before the first ';'
  std::vector<std::pair<std::string, std::string>> params;

  // Names and types compare without case.
  bool isType(std::string_view t) const { return equalFoldAscii(type, t); }
  const std::string* param(std::string_view name) const {
    for (const auto& [k, v] : params) {
      if (equalFoldAscii(k, name)) return &v;
    }
    return nullptr;
  }
};

// `type; a=token; b="quoted \" text"`. A parameter without "=" is skipped.
HeaderValue parseHeaderValue(std::string_view text) {
  HeaderValue out;
  std::size_t i = text.find(';');
  out.type = std::string(trimBlanks(text.substr(0, i)));
  while (i != std::string_view::npos && i < text.size()) {
    ++i;  // past ';'
    const std::size_t eq = text.find('=', i);
    const std::size_t semi = text.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      i = semi;
      continue;
    }
    const std::string name(trimBlanks(text.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    std::string value;
    if (j < text.size() && text[j] == '"') {
      for (++j; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        value += text[j];
      }
      i = text.find(';', j);
    } else {
      i = text.find(';', j);
      value = std::string(trimBlanks(text.substr(j, i == std::string_view::npos ? std::string_view::npos : i - j)));
    }
    out.params.emplace_back(name, std::move(value));
  }
  return out;
}

// filename*=UTF-8''caf%C3%A9.txt (RFC 5987); nullopt for any other charset.
std::optional<std::string> extendedValue(std::string_view v) {
  const auto quote = v.find("''");
  if (quote == std::string_view::npos) return std::nullopt;
  const auto charset = v.substr(0, quote);
  if (!equalFoldAscii(charset, "utf-8") && !equalFoldAscii(charset, "us-ascii")) return std::nullopt;
  std::string out;
  percentDecode(v.substr(quote + 2), false, out);
  return out;
}

struct PartHeaders {
  std::string disposition;
  std::string contentType;
};

Result<PartHeaders> parsePartHeaders(std::string_view block) {
  PartHeaders out;
  while (!block.empty()) {
    const auto end = block.find(kCrlf);
    const auto line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') {
      return fail(badForm("multipart: malformed part header"));
    }
    const auto name = line.substr(0, colon);
    const auto value = trimBlanks(line.substr(colon + 1));
    if (equalFoldAscii(name, "Content-Disposition") && out.disposition.empty()) out.disposition = value;
    if (equalFoldAscii(name, "Content-Type") && out.contentType.empty()) out.contentType = value;
  }
  return out;
}

// The next "\r\n--boundary" at or after from that is a boundary line, not
// the start of a longer one.
std::size_t findDelimiter(std::string_view body, std::string_view nextDelimiter, std::size_t from) {
  for (;;) {
    const auto at = body.find(nextDelimiter, from);
    if (at == std::string_view::npos) return at;
    const auto after = at + nextDelimiter.size();
    const auto rest = body.substr(after);
    if (rest.empty() || rest.starts_with("--") || rest[0] == '\r' || rest[0] == ' ' || rest[0] == '\t') return at;
    from = at + 1;
  }
}

}  // namespace

std::optional<std::string> MultipartForm::value(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return v;
  }
  return std::nullopt;
}

const FormFile* MultipartForm::file(std::string_view name) const {
  for (const auto& f : files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

Result<std::string> multipartBoundary(std::string_view contentType) {
  const HeaderValue v = parseHeaderValue(contentType);
  if (!v.isType("multipart/form-data")) return fail(badForm("request Content-Type isn't multipart/form-data"));
  const std::string* boundary = v.param("boundary");
  // RFC 2046 allows 1 to 70 characters.
  if (!boundary || boundary->empty() || boundary->size() > 70) {
    return fail(badForm("no multipart boundary param in Content-Type"));
  }
  return *boundary;
}

Result<MultipartForm> parseMultipartForm(std::string_view body, std::string_view boundary,
                                         const MultipartLimits& limits) {
  const std::string delimiter = "--" + std::string(boundary);
  const std::string nextDelimiter = std::string(kCrlf) + delimiter;

  // Anything before the first boundary line is a preamble.
  std::size_t pos = 0;
  if (!body.starts_with(delimiter)) {
    pos = findDelimiter(body, nextDelimiter, 0);
    if (pos == std::string_view::npos) return fail(badForm("multipart: boundary not found in the body"));
    pos += kCrlf.size();
  }
  pos += delimiter.size();

  MultipartForm form;
  std::size_t parts = 0;
  for (;;) {
    // After a boundary: "--" ends the form, else blanks and a line break.
    if (body.substr(pos).starts_with("--")) return form;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (pos >= body.size()) return fail(badForm("multipart: truncated part"));
    if (!body.substr(pos).starts_with(kCrlf)) return fail(badForm("multipart: malformed boundary line"));
    pos += kCrlf.size();

    if (++parts > limits.maxParts) {
      return fail(httpError(413, "multipart: more than " + std::to_string(limits.maxParts) +
                                     " parts: message too large"));
    }

    std::string_view headerBlock;
    if (body.substr(pos).starts_with(kCrlf)) {
      pos += kCrlf.size();
    } else {
      const auto end = body.find("\r\n\r\n", pos);
      if (end == std::string_view::npos) return fail(badForm("multipart: truncated part"));
      headerBlock = body.substr(pos, end - pos);
      pos = end + 4;
    }
    auto headers = parsePartHeaders(headerBlock);
    if (!headers) return fail(headers.error());
    const HeaderValue disposition = parseHeaderValue(headers->disposition);
    const std::string* namePtr = disposition.param("name");
    const std::string name = namePtr ? *namePtr : std::string();

    const auto end = findDelimiter(body, nextDelimiter, pos);
    const std::size_t available = (end == std::string_view::npos ? body.size() : end) - pos;
    if (limits.maxPartBytes > 0 && available > limits.maxPartBytes) {
      return fail(httpError(413, "multipart: part \"" + name + "\" is larger than " +
                                     std::to_string(limits.maxPartBytes) + " bytes: message too large"));
    }
    if (end == std::string_view::npos) return fail(badForm("multipart: truncated part"));
    const std::string_view content = body.substr(pos, end - pos);
    pos = end + nextDelimiter.size();

    if (!disposition.isType("form-data") || name.empty()) continue;
    std::optional<std::string> filename;
    if (const std::string* ext = disposition.param("filename*")) filename = extendedValue(*ext);
    if (!filename) {
      if (const std::string* plain = disposition.param("filename")) filename = *plain;
    }
    if (filename && !filename->empty()) {
      form.files.push_back({name, *filename, headers->contentType, std::string(content)});
    } else {
      form.fields.emplace_back(name, std::string(content));
    }
  }
}

Result<MultipartForm> readMultipartForm(const Ctx& c, const MultipartLimits& limits) {
  auto boundary = multipartBoundary(c.header("Content-Type").value_or(""));
  if (!boundary) return fail(boundary.error());
  return parseMultipartForm(c.body(), *boundary, limits);
}

}  // namespace orbilune::platform::http
