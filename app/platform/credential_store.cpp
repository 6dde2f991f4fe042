/*
 * Keeps the sign-in password in the Secret Service keyring through libsecret, or nowhere when
 * there is no keyring to ask. Blocking keyring calls go to a single pool thread, and their outcome
 * is posted back to the application object's thread, where a timer started with the call races it.
 * Once the timer wins, a flag turns the store off and later calls fail without reaching the
 * keyring. The in-memory store answers straight from its fields.
 */
#include "app/platform/credential_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <utility>

#ifdef ORBILUNE_HAVE_LIBSECRET
// GLib has a member named "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

namespace orbilune::app::platform {

namespace {

template <class T>
core::Pending<T, QString> done(std::expected<T, QString> outcome) {
  return core::Pending<T, QString>::done(std::move(outcome));
}

QString noStoreText() { return QStringLiteral("no secure credential store"); }

// No store: reads find nothing, writes keep nothing.
class NoCredentialStore : public CredentialStore {
 public:
  bool available() const override { return false; }
  CredentialRead read(const QString&) override { return done<std::optional<QString>>(std::nullopt); }
  CredentialCall write(const QString&, const QString&) override { return done<bool>(std::unexpected(noStoreText())); }
  // Succeeds because nothing was ever kept, so the entry is already gone.
  CredentialCall remove() override { return done<bool>(true); }
};

#ifdef ORBILUNE_HAVE_LIBSECRET

// An item is found by these attributes: "entry" is the same for whatever the app saves, "account"
// tells whose password it is. The null name ends the list.
const SecretSchema* loginSchema() {
  static const SecretSchema schema = {
      "org.orbilune.Login",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kEntry = "sign-in";

// Runs the blocking libsecret calls on a pool thread; a call that takes
// longer than the limit (no keyring daemon: the D-Bus time-out is about
// 25 s) completes as a failure at once and turns the store off.
class SecretServiceStore : public CredentialStore {
 public:
  // One thread runs the calls in the order they were made, so a read queued after a write sees its
  // result, and two writes cannot mix their clear and store steps.
  SecretServiceStore() { pool_.setMaxThreadCount(1); }
  ~SecretServiceStore() override { pool_.waitForDone(); }

  bool available() const override { return !dead_->load(); }

  CredentialRead read(const QString& account) override {
    const QByteArray a = account.toUtf8();
    return run<std::optional<QString>>([a]() -> std::expected<std::optional<QString>, QString> {
      GError* error = nullptr;
      gchar* found = secret_password_lookup_sync(loginSchema(), nullptr, &error, "entry", kEntry, "account",
                                                 a.constData(), nullptr);
      if (error) return std::unexpected(take(error));
      // Null without an error means no item matched, which is an empty result and not a failure.
      if (!found) return std::optional<QString>();
      QString password = QString::fromUtf8(found);
      secret_password_free(found);
      return std::optional<QString>(password);
    });
  }

  CredentialCall write(const QString& account, const QString& password) override {
    const QByteArray a = account.toUtf8();
    const QByteArray p = password.toUtf8();
    return run<bool>([a, p]() -> std::expected<bool, QString> {
      GError* error = nullptr;
      // Matches on "entry" alone, so it clears the item of whatever account. Storing replaces only
      // an item with equal attributes; without this step, saving for a second account would leave
      // the first one's password behind.
      secret_password_clear_sync(loginSchema(), nullptr, &error, "entry", kEntry, nullptr);
      if (error) return std::unexpected(take(error));
      secret_password_store_sync(loginSchema(), SECRET_COLLECTION_DEFAULT, "Orbilune sign-in", p.constData(), nullptr,
                                 &error, "entry", kEntry, "account", a.constData(), nullptr);
      if (error) return std::unexpected(take(error));
      return true;
    });
  }

  CredentialCall remove() override {
    return run<bool>([]() -> std::expected<bool, QString> {
      GError* error = nullptr;
      // Finding nothing to clear sets no error, so a second removal succeeds too.
      secret_password_clear_sync(loginSchema(), nullptr, &error, "entry", kEntry, nullptr);
      if (error) return std::unexpected(take(error));
      return true;
    });
  }

 private:
  // Takes ownership of error: the message is copied before the free that invalidates it.
  static QString take(GError* error) {
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
  }

  template <class T>
  core::Pending<T, QString> run(std::function<std::expected<T, QString>()> call) {
    if (dead_->load()) return done<T>(std::unexpected(noStoreText()));
    core::Completer<T, QString> completer;
    auto dead = dead_;
    // The limit counts from this call, so time spent queued behind an earlier one on the single
    // thread is included.
    QTimer::singleShot(kLimitMs, QCoreApplication::instance(), [completer, dead]() mutable {
      if (completer.isDone()) return;
      dead->store(true);
      completer.complete(std::unexpected(noStoreText()));
    });
    pool_.start([completer, call = std::move(call), dead]() mutable {
      auto outcome = call();
      // Still on the pool thread here; the queued call moves completion to the application
      // object's thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [completer, outcome = std::move(outcome)]() mutable { completer.complete(outcome); },
          Qt::QueuedConnection);
    });
    return completer.pending();
  }

  static constexpr int kLimitMs = 3000;
  QThreadPool pool_;
  // Shared with the timer callbacks, which can fire after the store is destroyed.
  std::shared_ptr<std::atomic<bool>> dead_ = std::make_shared<std::atomic<bool>>(false);
};

#endif

}  // namespace

CredentialRead InMemoryCredentialStore::read(const QString& forAccount) {
  // With an entry for "a", a read for "b" gives an empty result, not an error.
  if (!available_ || !account || *account != forAccount) return done<std::optional<QString>>(std::nullopt);
  return done<std::optional<QString>>(password);
}

CredentialCall InMemoryCredentialStore::write(const QString& forAccount, const QString& secret) {
  if (!available_) return done<bool>(std::unexpected(noStoreText()));
  account = forAccount;
  password = secret;
  return done<bool>(true);
}

CredentialCall InMemoryCredentialStore::remove() {
  account.reset();
  password.reset();
  return done<bool>(true);
}

std::unique_ptr<CredentialStore> makeSystemCredentialStore() {
#ifdef ORBILUNE_HAVE_LIBSECRET
  // Without a session bus there is no keyring to ask.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return std::make_unique<SecretServiceStore>();
#endif
  return std::make_unique<NoCredentialStore>();
}

}  // namespace orbilune::app::platform
