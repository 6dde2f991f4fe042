#pragma once
// The process's environment variables, read through one place: the copy
// processEnv() took at start. The process's own block is left to the C
// library and to main, which clears the secrets' values from it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform {

// The variable's value as processEnv() holds it; none when it is not set
// (set but empty is "").
std::optional<std::string> lookupEnv(std::string_view name);

// Whether a variable's name looks like it holds a secret: it contains KEY,
// TOKEN, SECRET, PASSWORD, PASSWD, PASSPHRASE, CREDENTIAL or PRIVATE, or
// has PASS or AUTH as one of its "_"-separated words (any case).
bool looksLikeSecretName(std::string_view name);

// Overwrites with zero bytes the values of the variables `withheld` names
// in the environment block the kernel gave this process, which is what
// /proc/<pid>/environ shows to anyone who may read it (unsetenv leaves
// those bytes in place). The names stay, so the entries read "NAME=".
// getenv of those names then sees an empty value; read variables through
// platform::Env. Returns how many values were cleared; fails when the
// block's bounds cannot be read from /proc/self/stat.
Result<std::size_t> wipeEnvironmentValues(const std::function<bool(std::string_view name)>& withheld);

}  // namespace orbilune::platform
