#pragma once
// Freed heap given back to the system. Code that lets go of much memory
// (evicted history, a large body) asks for a trim; the HTTP server's sweep
// runs it, so the path that freed the memory never walks the heap itself.

namespace orbilune::platform {

// Marks the heap for a trim at the next sweep; cheap, safe under any lock.
void requestHeapTrim();

// Trims when asked since the last call; true when it trimmed.
bool trimHeapIfRequested();

}  // namespace orbilune::platform
