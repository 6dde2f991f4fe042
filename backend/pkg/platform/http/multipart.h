#pragma once
// multipart/form-data bodies: field values and uploaded files, read from a
// body the route has already capped. Every failure is an HTTPError (400 for
// a malformed form, 413 past a limit), so a handler can return it as is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {

class Ctx;

struct FormFile {
  std::string name;         // the form field
  std::string filename;     // as the client sent it, directories included
  std::string contentType;  // the part's Content-Type; empty when it had none
  std::string data;
};

struct MultipartForm {
  std::vector<std::pair<std::string, std::string>> fields;  // in body order
  std::vector<FormFile> files;                              // parts with a filename

  // The first value of a field.
  std::optional<std::string> value(std::string_view name) const;
  // The first file of a field, or nullptr.
  const FormFile* file(std::string_view name) const;
};

struct MultipartLimits {
  std::size_t maxPartBytes = 0;  // a part's content past this: 413 (0: no cap)
  std::size_t maxParts = 1000;   // more parts: 413
};

// The boundary of a multipart/form-data Content-Type.
Result<std::string> multipartBoundary(std::string_view contentType);

// Parts without a form name are skipped; text after the closing boundary is ignored.
Result<MultipartForm> parseMultipartForm(std::string_view body, std::string_view boundary,
                                         const MultipartLimits& limits = {});

// The request's form: its Content-Type header and body.
Result<MultipartForm> readMultipartForm(const Ctx& c, const MultipartLimits& limits = {});

// Fills out with up to n of the next body bytes; 0 at the end.
using BodyReader = std::function<Result<std::size_t>(char* out, std::size_t n)>;

// The request's body from the start: its spool when the route spools it,
// else the body in memory.
BodyReader requestBodyReader(const Ctx& c);

// Where the content of a streamed file part goes, as it is read.
struct FilePartSink {
  // Called once, at the part's start, with its name, filename and type
  // (data stays empty); an error ends the read with that error.
  std::function<Result<void>(const FormFile& part)> open;
  // Each piece of the content in order; an error ends the read with it.
  std::function<Result<void>(std::string_view bytes)> write;
};

struct StreamedFile {
  std::string filename;     // as the client sent it
  std::string contentType;  // empty when the part had none
  std::uint64_t size = 0;   // bytes handed to the sink
};

// Reads the whole form from read, holding no more of it than a window
// around the next boundary: the first part of `field` with a filename goes
// to sink, every other part is read and dropped. None when the form has no
// such part. The form's own failures are HTTPErrors (400 malformed, 413
// past limits.maxParts or a part header too long, both "message too large");
// the reader's and the sink's come back unchanged.
Result<std::optional<StreamedFile>> streamFormFile(const BodyReader& read, std::string_view boundary,
                                                   std::string_view field, const FilePartSink& sink,
                                                   const MultipartLimits& limits = {});

}  // namespace orbilune::platform::http
