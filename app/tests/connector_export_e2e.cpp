// Item exports against the real orbilune-server: into the sandbox the
// server names, where its dashboard sees them, and, with no server to
// answer, into the Documents folder, made on the first such export.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/connector_export_service.h"
#include "app/services/api_service.h"
#include "app/tests/live_app_test.h"
#include "app/testing/files.h"
#include "app/testing/kit_home.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

// Turns an asynchronous call into a blocking one: then() stores the outcome in got while spinUntil
// waits up to 20 s. A returned outcome only means that an answer came; it may hold an error, so
// callers check has_value() before using it.
template <class Call>
auto await(const Call& call, const char* what) {
  std::optional<typename Call::Outcome> got;
  call.then([&](const auto& o) { got = o; });
  // A throw fails the test without a default outcome to make up.
  if (!testing::spinUntil([&] { return got.has_value(); }, 20s)) throw std::runtime_error(std::string("no answer: ") + what);
  return *got;
}

// Title and body are fixed because the tests look for them: the title begins the file name and
// forms the first line, "# 新品". Only the id differs between assets.
models::ContentAssetItem anAsset(const QString& id) {
  models::ContentAssetItem a;
  a.id = id;
  a.title = QStringLiteral("新品");
  a.body = QStringLiteral("正文");
  return a;
}

class ConnectorExportLive : public LiveAppTest {
 protected:
  testing::RecordingDesktopShell shell_;
};

TEST_F(ConnectorExportLive, anExportLandsInTheServersSandboxAndItsDashboardSeesIt) {
  signIn(QStringLiteral("exp"));
  QTemporaryDir sandbox;
  auto& config = providers_.read(providers::localConfigServiceProvider);
  // The server must know the sandbox before the export asks where to write.
  ASSERT_TRUE(await(config.setSandboxDir(sandbox.path()), "PUT /config/sandbox").has_value());
  // A fixed time makes the file name predictable: 09:07 ends it in _0907, after the title and the
  // day.
  platform::SettableClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 7), Qt::UTC));
  screens::ConnectorExportService exports(config, shell_, files::systemExportFs(), clock);

  const auto done = await(exports.exportContentAsset(anAsset("a1"), QStringLiteral("晨光"), {}), "the export");
  ASSERT_TRUE(done.has_value()) << screens::ConnectorExportService::exportFailureMessage(done.error()).toStdString();
  const QString dir = sandbox.path() + "/connector_exports/content_assets";
  EXPECT_EQ(done->record.filePath, dir + "/新品_20261214_0907.md");
  // The temporary sandbox starts empty, so this export has to create its folder.
  EXPECT_TRUE(done->directoryCreated);
  EXPECT_TRUE(testing::readBytes(done->record.filePath).startsWith("# 新品\n"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/exports_index.json"));

  const auto dashboard = await(providers_.read(providers::saasServiceProvider).getDashboard(), "the dashboard");
  ASSERT_TRUE(dashboard.has_value());
  const core::Json& connector = (*dashboard)["connector"];
  // The fallbacks here and below differ from the expected values (-1 against 1, false against
  // true), so a field absent from the reply fails the test.
  EXPECT_EQ(connector.value("recent_exports", -1), 1);
  EXPECT_EQ(connector.value("index_file_readable", false), true);
  EXPECT_EQ(connector.value("latest_export_type", ""), "content_asset");
  EXPECT_EQ(connector.value("latest_file_exists", false), true);

  // Reads the index back through the service, which must return the same path and time that the
  // export reported.
  const auto read = await(exports.readRecentExports(), "the index");
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().filePath, done->record.filePath);
  EXPECT_EQ(read->front().exportedAt, done->record.exportedAt);
  EXPECT_EQ(read->front().exportType, "content_asset");

  // Shown selected in its folder, never opened itself; a folder is opened
  // only when it is one.
  EXPECT_TRUE(exports.openFile(done->record.filePath));
  EXPECT_FALSE(exports.openDirectory(done->record.filePath));
  // A blank path and one that starts with a double slash, naming a host, are both refused.
  EXPECT_FALSE(exports.openFile(QStringLiteral("  ")));
  EXPECT_FALSE(exports.openFile(QStringLiteral("//host/share/x.md")));
  EXPECT_TRUE(exports.openDirectory(dir));
  // Whole lists are compared, so the three refused calls must have left nothing in the recording
  // shell.
  EXPECT_EQ(shell_.shown, QStringList{done->record.filePath});
  EXPECT_EQ(shell_.paths, QStringList{dir});
}

TEST_F(ConnectorExportLive, withNoServerTheExportGoesToDocumentsMadeOnTheFirstOne) {
  const QString documents = testing::kitHomePath() + "/Documents";
  // Taken before mkpath, after which the folder would exist in any case. The cleanup below relies
  // on it.
  const bool hadDocuments = QFileInfo(documents).isDir();
  ASSERT_TRUE(QDir().mkpath(documents));
  // This client points at deadEnd_ instead of the test's server, so asking for the sandbox gets no
  // usable answer and the export falls back to Documents.
  services::ApiService api([] {}, services::ApiOptions{QString::fromStdString(deadEnd_.url())});
  services::LocalConfigService config(api);
  screens::ConnectorExportService exports(config, shell_, files::systemExportFs(), platform::systemClock());

  // The first export is finished before the second starts, so only the first can find the folder
  // missing and report having created it.
  const auto first = await(exports.exportContentAsset(anAsset("a1"), {}, {}), "the first export");
  const auto second = await(exports.exportContentAsset(anAsset("a2"), {}, {}), "the second export");
  const QString dir = documents + "/orbilune_exports/connector_exports/content_assets";
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(QFileInfo(first->record.filePath).path(), dir);
  EXPECT_EQ(QFileInfo(second->record.filePath).path(), dir);
  EXPECT_TRUE(screens::ConnectorExportService::exportSuccessMessage(*first).endsWith("，并已自动创建导出目录"));
  EXPECT_FALSE(screens::ConnectorExportService::exportSuccessMessage(*second).endsWith("，并已自动创建导出目录"));

  // Removing the export folder lets the next run see a first export again. Documents itself is
  // removed only if this test made it.
  QDir(documents + "/orbilune_exports").removeRecursively();
  if (!hadDocuments) QDir(documents).removeRecursively();
}

}  // namespace
}  // namespace orbilune::app
