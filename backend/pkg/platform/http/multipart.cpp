/*
 * Reads multipart/form-data bodies in two ways. parseMultipartForm walks a body held in memory and
 * copies out its fields and files, while streamFormFile pulls the body through a BodyReader and
 * hands the content of one file to a sink. Both need the boundary from the Content-Type and go
 * round a similar loop: finish the boundary line, count the part, read its headers, run to the
 * next boundary. FormStream keeps the window for streaming; views into its buffer hold only until
 * it reads more.
 */
#include "pkg/platform/http/multipart.h"

#include <algorithm>
#include <memory>

#include "pkg/platform/http/body_spool.h"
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
    // No '=' before the next ';' means a bare word: in form-data; x; name="a" the x is passed over
    // and i moves to the second ';'.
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
        // A backslash gives way to the character after it, so \" does not close the quotes. One
        // that ends the text is kept.
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        value += text[j];
      }
      // The search starts at the closing quote, so a ';' inside the quotes stays in the value:
      // name="a;b" gives a;b. Without a closing quote j is the text's length, find returns npos
      // and the loop ends.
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
  // Two quotes in a row mean an empty language tag. A value with a tag, such as UTF-8'en'a.txt,
  // gives nullopt, and partFilename turns to the plain filename.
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
    // The block comes without its final line break, so for the last header end is npos: the line
    // is all that remains and block becomes empty.
    const auto line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
    const auto colon = line.find(':');
    // A line that opens with a blank would continue the header before it; it is refused, not
    // joined. The colon tests come first, so front() is not reached on an empty line.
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
    // With boundary b, a line --bc is passed over because c follows, while --b-- counts. A
    // delimiter at the very end of the body counts too; the caller then finds nothing after it and
    // reports a truncated part.
    if (rest.empty() || rest.starts_with("--") || rest[0] == '\r' || rest[0] == ' ' || rest[0] == '\t') return at;
    from = at + 1;
  }
}

std::optional<std::string> partFilename(const HeaderValue& disposition) {
  std::optional<std::string> filename;
  // filename* goes before filename; when extendedValue rejects it, the plain one is used. nullopt
  // means the part has neither.
  if (const std::string* ext = disposition.param("filename*")) filename = extendedValue(*ext);
  if (!filename) {
    if (const std::string* plain = disposition.param("filename")) filename = *plain;
  }
  return filename;
}

Error tooManyParts(std::size_t maxParts) {
  return httpError(413, "multipart: more than " + std::to_string(maxParts) + " parts: message too large");
}

// A part's header block longer than this is refused rather than held.
constexpr std::size_t kMaxPartHeaderBytes = 64 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

// A body read piece by piece behind a window: pos_ is where parsing stands,
// and what lies before it is dropped as the window moves on. The body is
// read as if it began with a line break, so the first boundary is found
// like every later one.
class FormStream {
 public:
  FormStream(const BodyReader& read, std::string_view boundary)
      : read_(read), delimiter_(std::string(kCrlf) + "--" + std::string(boundary)), buf_(kCrlf) {}

  std::string_view avail() const { return std::string_view(buf_).substr(pos_); }
  void skip(std::size_t n) { pos_ += n; }

  // True when at least n bytes lie ahead; false when the body ends first.
  Result<bool> ensure(std::size_t n) {
    while (buf_.size() - pos_ < n) {
      if (eof_) return false;
      if (auto got = more(); !got) return fail(got.error());
    }
    return true;
  }

  // Moves past the next boundary line's delimiter, handing the bytes before
  // it to emit as soon as they cannot be the start of one.
  template <class Emit>
  Result<void> throughDelimiter(Emit&& emit, std::string_view truncated) {
    for (;;) {
      // Taken anew on each round, as more() resizes buf_ and may move pos_ back to 0.
      const std::string_view b = buf_;
      std::size_t from = pos_;
      bool undecided = false;
      for (;;) {
        const auto at = b.find(delimiter_, from);
        if (at == std::string_view::npos) break;
        const auto after = at + delimiter_.size();
        // Telling a closing "--" takes two bytes after the delimiter. With fewer, and more to
        // come, the bytes before it go out, pos_ stays on the delimiter and the search runs again
        // after the next read.
        if (b.size() - after < 2 && !eof_) {
          if (auto sent = emit(b.substr(pos_, at - pos_)); !sent) return sent;
          pos_ = at;
          undecided = true;
          break;
        }
        const auto rest = b.substr(after);
        if (rest.empty() || rest.starts_with("--") || rest[0] == '\r' || rest[0] == ' ' || rest[0] == '\t') {
          if (auto sent = emit(b.substr(pos_, at - pos_)); !sent) return sent;
          pos_ = after;
          return {};
        }
        from = at + 1;
      }
      if (!undecided) {
        // The last bytes may begin a delimiter that the next piece completes.
        const std::size_t keep = std::min(b.size() - pos_, delimiter_.size() - 1);
        // For boundary b the delimiter has 5 bytes, so 4 are held back: of 100 bytes ahead, 96 go
        // out. If the body ends here, the held bytes are not emitted and the read fails.
        const std::size_t end = b.size() - keep;
        if (end > pos_) {
          if (auto sent = emit(b.substr(pos_, end - pos_)); !sent) return sent;
          pos_ = end;
        }
      }
      if (eof_) return fail(badForm(std::string(truncated)));
      if (auto got = more(); !got) return fail(got.error());
    }
  }

  // The header block from pos_ to its empty line, and past it.
  Result<std::string> headerBlock() {
    for (std::size_t from = pos_;;) {
      const auto end = buf_.find("\r\n\r\n", from);
      if (end != std::string::npos) {
        std::string block = buf_.substr(pos_, end - pos_);
        pos_ = end + 4;
        return block;
      }
      if (buf_.size() - pos_ > kMaxPartHeaderBytes) {
        return fail(httpError(413, "multipart: part header too long: message too large"));
      }
      if (eof_) return fail(badForm("multipart: truncated part"));
      from = std::max(pos_, buf_.size() >= 3 ? buf_.size() - 3 : 0);
      if (auto got = more(); !got) return fail(got.error());
    }
  }

 private:
  Result<void> more() {
    // Dropping only once a whole piece is consumed saves moving the rest of the buffer on each
    // read.
    if (pos_ >= kReadPiece) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    const std::size_t had = buf_.size();
    buf_.resize(had + kReadPiece);
    auto got = read_(buf_.data() + had, kReadPiece);
    if (!got) {
      buf_.resize(had);
      return fail(got.error());
    }
    buf_.resize(had + *got);
    // Zero bytes are the only sign of the end; after a short piece the reader is asked again.
    if (*got == 0) eof_ = true;
    return {};
  }

  const BodyReader& read_;
  const std::string delimiter_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace

BodyReader requestBodyReader(const Ctx& c) {
  // Shared because std::function may copy the lambda: copies of one reader advance one position.
  // The reader also keeps a bare pointer to the spool or body, so c has to outlive it.
  auto offset = std::make_shared<std::uint64_t>(0);
  if (const BodySpool* spool = c.bodySpool()) {
    return [spool, offset](char* out, std::size_t n) -> Result<std::size_t> {
      auto got = spool->readAt(*offset, out, n);
      if (got) *offset += *got;
      return got;
    };
  }
  const std::string* body = &c.body();
  return [body, offset](char* out, std::size_t n) -> Result<std::size_t> {
    const std::size_t at = static_cast<std::size_t>(*offset);
    // Clamping at keeps the unsigned subtraction from wrapping. A 10-byte body read with n = 4
    // gives 4, 4, 2 and then 0, which FormStream takes as the end.
    const std::size_t take = std::min(n, body->size() - std::min(at, body->size()));
    std::copy_n(body->data() + at, take, out);
    *offset += take;
    return take;
  };
}

Result<std::optional<StreamedFile>> streamFormFile(const BodyReader& read, std::string_view boundary,
                                                   std::string_view field, const FilePartSink& sink,
                                                   const MultipartLimits& limits) {
  // Of the limits only maxParts is applied here. A cap on the file's size has to come from
  // sink.write returning an error.
  FormStream in(read, boundary);
  auto drop = [](std::string_view) -> Result<void> { return {}; };
  if (auto found = in.throughDelimiter(drop, "multipart: boundary not found in the body"); !found) {
    return fail(found.error());
  }
  std::optional<StreamedFile> taken;
  std::size_t parts = 0;
  for (;;) {
    // After a boundary: "--" ends the form, else blanks and a line break.
    auto have = in.ensure(2);
    if (!have) return fail(have.error());
    // Returns without reading on, so the reader may still have bytes left. A lone '-' at the end
    // of the body does not match and fails below as truncated.
    if (in.avail().starts_with("--")) return taken;
    for (;;) {
      have = in.ensure(1);
      if (!have) return fail(have.error());
      if (!*have) return fail(badForm("multipart: truncated part"));
      const char ch = in.avail().front();
      if (ch != ' ' && ch != '\t') break;
      in.skip(1);
    }
    have = in.ensure(2);
    if (!have) return fail(have.error());
    if (!*have) return fail(badForm("multipart: truncated part"));
    if (!in.avail().starts_with(kCrlf)) return fail(badForm("multipart: malformed boundary line"));
    in.skip(kCrlf.size());

    // Counts dropped parts too, before their headers are read. With maxParts 1000 the 1001st is
    // refused; 0 refuses the first, unlike maxPartBytes, where 0 means no cap.
    if (++parts > limits.maxParts) return fail(tooManyParts(limits.maxParts));

    have = in.ensure(2);
    if (!have) return fail(have.error());
    std::string block;
    // A line break straight away is a part without headers. headerBlock() would search on for an
    // empty line and run into the content.
    if (*have && in.avail().starts_with(kCrlf)) {
      in.skip(kCrlf.size());
    } else {
      auto got = in.headerBlock();
      if (!got) return fail(got.error());
      block = std::move(*got);
    }
    auto headers = parsePartHeaders(block);
    if (!headers) return fail(headers.error());
    const HeaderValue disposition = parseHeaderValue(headers->disposition);
    const std::string* name = disposition.param("name");
    std::optional<std::string> filename;
    if (!taken && disposition.isType("form-data") && name && *name == field) filename = partFilename(disposition);

    Result<void> through;
    // An empty filename does not count as a file, so a later part of the same field can still be
    // taken. A filename is only set when name is not null, which makes *name valid below.
    if (filename && !filename->empty()) {
      FormFile part{.name = *name, .filename = *filename, .contentType = headers->contentType, .data = {}};
      // open comes before any write, and part's strings are moved away right after it, so the sink
      // has to copy what it keeps.
      if (auto opened = sink.open(part); !opened) return fail(opened.error());
      StreamedFile file{.filename = std::move(part.filename), .contentType = std::move(part.contentType)};
      through = in.throughDelimiter(
          [&](std::string_view bytes) -> Result<void> {
            // The stream emits an empty piece when the boundary follows at once, so an empty file
            // gets its open but no write.
            if (bytes.empty()) return {};
            file.size += bytes.size();
            return sink.write(bytes);
          },
          "multipart: truncated part");
      taken = std::move(file);
    } else {
      through = in.throughDelimiter(drop, "multipart: truncated part");
    }
    if (!through) return fail(through.error());
  }
}

std::optional<std::string> MultipartForm::value(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return v;
  }
  return std::nullopt;
}

// The pointer leads into files and is void once files changes or the form is gone.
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
  // A body may open with the boundary itself; findDelimiter would miss it there, as it looks for a
  // line break in front.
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
    // Measured before a missing boundary is reported, so a part both too large and cut off answers
    // 413, not 400: with maxPartBytes 10 and 12 bytes left, 12 > 10 decides. Parts without a name
    // are held to the cap too.
    const std::size_t available = (end == std::string_view::npos ? body.size() : end) - pos;
    if (limits.maxPartBytes > 0 && available > limits.maxPartBytes) {
      return fail(httpError(413, "multipart: part \"" + name + "\" is larger than " +
                                     std::to_string(limits.maxPartBytes) + " bytes: message too large"));
    }
    if (end == std::string_view::npos) return fail(badForm("multipart: truncated part"));
    const std::string_view content = body.substr(pos, end - pos);
    // The line break before the boundary belongs to nextDelimiter, not to the content.
    pos = end + nextDelimiter.size();

    if (!disposition.isType("form-data") || name.empty()) continue;
    const std::optional<std::string> filename = partFilename(disposition);
    // A part with an empty filename is kept as a plain field, under its name.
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
  // Parses the body in memory and does not look for a spool; a route that spools its body needs
  // requestBodyReader with streamFormFile.
  return parseMultipartForm(c.body(), *boundary, limits);
}

}  // namespace orbilune::platform::http
