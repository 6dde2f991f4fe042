#pragma once
// Seals secrets (vendor API keys) for storage in config files and the
// database, so a copied file does not leak them. On this platform the key is
// a random per-user AES-256-GCM key in a 0600 file; a Windows build would back
// the same class with DPAPI and ignore the key file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::sealer {

// $XDG_CONFIG_HOME/orbilune/seal.key, else $HOME/.config/orbilune/seal.key.
Result<std::filesystem::path> defaultKeyPath();

class SecretSealer {
 public:
  // Uses defaultKeyPath(); a missing HOME surfaces on the first seal/unseal.
  SecretSealer();
  explicit SecretSealer(std::filesystem::path keyFile);
  ~SecretSealer();
  SecretSealer(const SecretSealer&) = delete;
  SecretSealer& operator=(const SecretSealer&) = delete;

  // The sealed form of plain; creates the key file on first use. A key file
  // that is no regular file of 32 bytes fails the call at once (it is never
  // waited on), and no error text names the file.
  Result<std::string> seal(std::string_view plain) const;
  // The plain text of a sealed value. Never creates a key, and no error text
  // carries any part of the value.
  Result<std::string> unseal(std::string_view sealed) const;

  // True when value carries the sealed-form marker.
  static bool isSealed(std::string_view value);

 private:
  using Key = std::array<std::uint8_t, 32>;
  Result<Key> key(bool create) const;
  std::optional<Key> loadedKey() const;
  Key keep(const Key& read) const;

  Result<std::filesystem::path> keyFile_;
  mutable std::mutex keyMutex_;  // guards key_
  mutable std::optional<Key> key_;
};

}  // namespace orbilune::platform::sealer
