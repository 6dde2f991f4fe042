// The server program's heap is jemalloc's (linked into this executable
// only; the test binaries keep glibc and set their own limits). glibc's
// arenas serialized the worker pool on their locks, and capped to a few they
// still kept what a burst of large bodies had taken until a trim.
//
// jemalloc reads these settings before its first allocation:
// - background_thread: a thread of its own gives freed pages back, so an idle
//   server shrinks without a request to trigger the purge.
// - dirty_decay_ms:300, muzzy_decay_ms:0: freed pages go back within about a
//   third of a second, straight to the system; a burst's memory returns near
//   idle in a second or two instead of ten.
// - narenas:4: a per-thread cache already takes the small allocations off the
//   arena locks; four arenas (the I/O threads of a common machine) keep the
//   peak of a burst on many workers near glibc's instead of four per core.
// - tcache_max:4096: the per-thread caches keep small blocks only; with
//   about a hundred threads, caching up to 32 KiB each held some megabytes
//   after a burst that nothing gave back.

#include <jemalloc/jemalloc.h>

extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:300,muzzy_decay_ms:0,narenas:4,tcache_max:4096";
}
