#pragma once
// Forward declaration of the shared database handle, so repository headers
// stay free of the SQLite layer.

namespace orbilune::platform::orm {
class Db;
}
