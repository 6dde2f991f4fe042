#pragma once
// The desktop app's screens against the real orbilune-server: the app's data
// folder in a temporary directory, and on request the runtime pointed at the
// test's server with the password store in memory.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/services/tests/live_server_test.h"

namespace orbilune::app {

class LiveAppTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    ASSERT_TRUE(data_.isValid());
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", oldDataHome_); }

  // The runtime adopts the test's server (no program to start beside the
  // app), and the saved password goes to store_.
  void adoptTheServerWithAStoreInMemory() {
    const quint16 port = server_.port();
    providers_.overrideWith(providers::backendRuntimeOptionsProvider, [port](core::ProviderRef&) {
      auto o = std::make_unique<services::BackendRuntimeOptions>();
      o->port = port;
      o->appDir = QStringLiteral("/nonexistent");
      return o;
    });
    providers_.overrideWith(providers::credentialStoreProvider, [this](core::ProviderRef&) {
      auto s = std::make_unique<platform::InMemoryCredentialStore>();
      store_ = s.get();
      return s;
    });
  }

  QTemporaryDir data_;
  QByteArray oldDataHome_;
  platform::InMemoryCredentialStore* store_ = nullptr;
};

}  // namespace orbilune::app
