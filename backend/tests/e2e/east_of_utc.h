#pragma once
// A server eight hours east of UTC: a time it reads back from the database
// shows "+08:00", one it has just stamped shows "Z".

#include "tests/harness/server_process.h"

namespace orbilune::testing {

inline ServerOptions eastOfUtc() { return ServerOptions{.env = {{"TZ", "XST-8"}}}; }

}  // namespace orbilune::testing
