// BackendRuntimeService against the real orbilune-server: the program
// beside the app is started and answers, and a server already running is
// adopted and outlives the service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include "app/services/backend_runtime_service.h"
#include "app/testing/wait.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::app {
namespace {

using services::BackendRuntimeOptions;
using services::BackendRuntimeService;
using services::BackendRuntimeState;

bool await(const services::BackendStart& start) {
  EXPECT_TRUE(testing::spinUntil([&] { return start.isDone(); }, std::chrono::seconds(30)));
  // Lets work queued at completion run before the caller reads the service's state.
  testing::settle();
  // isDone() is asked again because the wait may have run out, and then there is no outcome to
  // read.
  return start.isDone() && start.outcome()->value();
}

// Signal 0 delivers nothing and only asks whether the process exists. A pid of 0 would address the
// caller's own process group, hence the first test. An ended child that was not yet waited for
// still counts as existing.
bool alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

TEST(BackendRuntimeLive, StartsTheServerBesideTheAppWithThePortArgument) {
  orbilune::testing::TempServerDir dir;
  dir.installMigrations();
  BackendRuntimeOptions options;
  options.port = dir.port();
  options.appDir = QString::fromStdString(dir.cfgDir().string());
  BackendRuntimeService service(options);
  ASSERT_TRUE(await(service.ensureStarted())) << service.state().message.toStdString();
  // Comparing the whole state also requires the fields not named here, such as the message, to be
  // at their defaults.
  EXPECT_EQ(service.state(), (BackendRuntimeState{.isReady = true,
                                                  .hasAttempted = true,
                                                  .binaryPath = options.appDir + "/orbilune-server"}));
  const qint64 pid = service.childPid();
  ASSERT_TRUE(alive(pid));
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  // /proc separates the arguments with NUL bytes. Entry 0 is the program, so mid(1, 2) is the
  // option and its value.
  EXPECT_EQ(cmdline.readAll().split('\0').mid(1, 2), (QByteArrayList{"--port", QByteArray::number(dir.port())}));
  service.shutdown();
  EXPECT_FALSE(alive(pid));
}

TEST(BackendRuntimeLive, AdoptsARunningServerAndLeavesItRunning) {
  orbilune::testing::TempServerDir dir;
  orbilune::testing::ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  QTemporaryDir empty;
  BackendRuntimeOptions options;
  options.port = dir.port();
  // An empty app folder offers no program beside the app.
  options.appDir = empty.path();
  auto service = std::make_unique<BackendRuntimeService>(options);
  ASSERT_TRUE(await(service->ensureStarted())) << service->state().message.toStdString();
  EXPECT_EQ(service->state(), (BackendRuntimeState{.isReady = true, .hasAttempted = true}));
  EXPECT_EQ(service->childPid(), 0);
  // Neither the explicit stop nor the destructor may end a server that the service did not start.
  service->shutdown();
  service.reset();
  EXPECT_TRUE(server.running());
}

}  // namespace
}  // namespace orbilune::app
