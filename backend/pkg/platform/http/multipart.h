#pragma once
// multipart/form-data bodies: field values and uploaded files, read from a
// body the route has already capped. Every failure is an HTTPError (400 for
// a malformed form, 413 past a limit), so a handler can return it as is.

#include <cstddef>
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

}  // namespace orbilune::platform::http
