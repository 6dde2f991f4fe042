#pragma once
// The platform's secure store for the saved sign-in password: one entry of
// the app's, for one account. Calls complete later on the UI thread and
// never block it (a keyring that does not answer counts as none).

#include <QString>

#include <memory>
#include <optional>

#include "app/core/pending.h"

namespace orbilune::app::platform {

// A failure of the store, as text; callers go on without it.
using CredentialCall = core::Pending<bool, QString>;
using CredentialRead = core::Pending<std::optional<QString>, QString>;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Whether a secure store is there at all; without one nothing is kept.
  virtual bool available() const = 0;
  // The password saved for account, if the entry is for that account.
  virtual CredentialRead read(const QString& account) = 0;
  // Replaces the app's entry.
  virtual CredentialCall write(const QString& account, const QString& password) = 0;
  // Removes the app's entry, whatever account it holds.
  virtual CredentialCall remove() = 0;
};

// For tests: the entry in memory; an unavailable one keeps nothing.
class InMemoryCredentialStore : public CredentialStore {
 public:
  explicit InMemoryCredentialStore(bool available = true) : available_(available) {}
  bool available() const override { return available_; }
  CredentialRead read(const QString& account) override;
  CredentialCall write(const QString& account, const QString& password) override;
  CredentialCall remove() override;

  std::optional<QString> account;
  std::optional<QString> password;

 private:
  bool available_;
};

// The system's store: the user's Secret Service keyring on Linux (when the
// app was built with libsecret and a keyring answers), none elsewhere yet.
std::unique_ptr<CredentialStore> makeSystemCredentialStore();

}  // namespace orbilune::app::platform
