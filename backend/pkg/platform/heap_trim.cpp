/*
 * Passes trim requests through one atomic flag from the code freeing memory to the code trimming.
 */
#include "pkg/platform/heap_trim.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ where it applies
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orbilune::platform {

namespace {
std::atomic<bool> trimRequested{false};
}  // namespace

void requestHeapTrim() { trimRequested.store(true, std::memory_order_relaxed); }

bool trimHeapIfRequested() {
  // Reading and clearing are one step, so several earlier requests lead to one trim.
  if (!trimRequested.exchange(false, std::memory_order_relaxed)) return false;
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
  return true;
}

}  // namespace orbilune::platform
