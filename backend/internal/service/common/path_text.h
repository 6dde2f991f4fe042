#pragma once
// Lexical path forms as the skill folders' paths are written: clean, join
// and parent folder of slash-separated paths, without touching the disk.

#include <string>
#include <string_view>

namespace orbilune::service::common {

// The shortest equivalent path: no "." or "x/.." elements, no repeated or
// trailing slashes; "" becomes ".".
std::string cleanPath(std::string_view path);
// The non-empty parts joined with "/" and cleaned; "" when all are empty.
std::string joinPath(std::string_view a, std::string_view b);
// All but the last element, cleaned; "." when there is no slash.
std::string dirOfPath(std::string_view path);

// One directory name that stays itself on every system the server runs on:
// not empty, ".", "..", nor holding "/", "\\", ":", NUL or a control
// character; not ending in "." or " "; not a device name of Windows (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension).
bool isPlainName(std::string_view name);

// Whether name can be one directory's name here at all: at most 255 bytes
// and no NUL.
bool fitsDirectoryName(std::string_view name);

}  // namespace orbilune::service::common
