#pragma once
// Operating-system failures as text: "<op> <path>: <reason>", the reason in
// lower case ("open /x: no such file or directory"). The errno stays on the
// error so callers can tell "does not exist" from other failures.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform {

// The payload osError attaches; find it with as<OsError>(err).
struct OsError {
  std::string op;
  std::string path;
  int code = 0;  // errno
};

// The system's reason for err, first letter in lower case ("permission denied").
std::string errnoReason(int err);

Error osError(std::string_view op, std::string_view path, int err);

// err's text for an answer that must not show a server path: the system's
// reason alone ("no such file or directory") when err or a cause is an
// OsError, else err's own text.
std::string reasonWithoutPath(const Error& err);

// Whether err (or a cause) is an OsError with ENOENT, resp. EEXIST.
bool isNotExist(const Error& err);
bool isExist(const Error& err);

}  // namespace orbilune::platform
