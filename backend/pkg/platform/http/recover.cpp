#include "pkg/platform/http/recover.h"

#include <exception>
#include <new>
#include <string>

#include <boost/stacktrace.hpp>

namespace orbilune::platform::http {

namespace {

constexpr std::size_t kMaxStack = 4096;

Error recovered(const Logger& log, std::string what, bool withStack) {
  // Logging allocates too: when even that fails, the answer is still 500.
  try {
    // Boost 1.81 cannot see the throw site; this trace shows the way from the
    // server into the step that caught it.
    std::string stack;
    if (withStack) {
      stack = boost::stacktrace::to_string(boost::stacktrace::stacktrace());
      if (stack.size() > kMaxStack) stack.resize(kMaxStack);
    }
    log.error().str("stack", stack).msg("[PANIC RECOVER] " + what);
  } catch (...) {
  }
  return Error(std::move(what));
}

}  // namespace

Middleware recoverer(Logger log) {
  return [log = std::move(log)](Ctx& c, const Next& next) -> Result<void> {
    try {
      return next(c);
    } catch (const std::bad_alloc& e) {
      // Memory ran out: no stack trace, which would need more of it.
      return fail(recovered(log, e.what(), false));
    } catch (const std::exception& e) {
      return fail(recovered(log, e.what(), true));
    } catch (...) {
      return fail(recovered(log, "unknown exception", true));
    }
  };
}

}  // namespace orbilune::platform::http
