// The customer delivery report inside the running window against the real
// orbilune-server, with the server's sandbox in the test's own folder: a
// fresh workspace without a model key, copying the report, an export that
// the server's dashboard then counts, reusing a record's metadata, the
// business loop's next step, and a damaged index.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/core/app_theme.h"
#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/delivery_report_export.h"
#include "app/screens/delivery_report_screen.h"
#include "app/services/local_config_service.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/tests/live_window_test.h"
#include "app/testing/wait.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_control.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

// Checks the customer delivery report page against the server and the sandbox's export folder,
// both of which feed it: rows made through saas() steer its next step, and index files planted in
// exportsDir() fill its history or its error panel. An export runs the other way, from the dialog
// to a file, into the index and on to the counts in the server's dashboard. open() returns a page
// that has finished loading, so data must be planted before it. A widget without an accessibility
// interface has an empty name here.
QString nameOf(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// The first button under root (a push button or a painted control) named label.
QWidget* buttonNamed(QWidget* root, const QString& label) {
  // Push buttons are matched by their text first, then painted controls by their accessible name.
  // Hidden ones are skipped, and root must not be null.
  for (auto* b : root->findChildren<QPushButton*>()) {
    if (b->text() == label && b->isVisibleTo(root)) return b;
  }
  for (auto* c : root->findChildren<widgets::ZoControl*>()) {
    if (nameOf(c) == label && c->isVisibleTo(root)) return c;
  }
  return nullptr;
}

// Takes what buttonNamed() can return, a push button or a painted control, and needs it to be
// non-null.
void pressButton(QWidget* button) {
  if (auto* b = qobject_cast<QPushButton*>(button)) return b->click();
  qobject_cast<widgets::ZoControl*>(button)->press();
}

class LiveDeliveryReport : public LiveWindowTest {
 protected:
  LiveDeliveryReport() : LiveWindowTest(QStringLiteral("dora"), {1440, 1000}) {}

  // The override is registered before the base SetUp brings up the window. shell_ is a borrowed
  // pointer, set when the factory runs and null until then.
  void SetUp() override {
    providers_.overrideWith(providers::desktopShellProvider, [this](core::ProviderRef&) {
      auto s = std::make_unique<testing::RecordingDesktopShell>();
      shell_ = s.get();
      return s;
    });
    LiveWindowTest::SetUp();
  }

  QString exportsDir() const { return QDir(sandbox_.path()).filePath("connector_exports/content_assets"); }

  screens::DeliveryReportScreen* open() {
    window_->router().go("/delivery-report");
    auto* page = qobject_cast<screens::DeliveryReportScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    // Loaded does not mean without error: the damaged index test also comes through here and then
    // finds the error in the state.
    EXPECT_TRUE(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }, 20s)) << "never loaded";
    return page;
  }
  // This is true at once when no load is running, so it cannot show by itself that a load has
  // taken place.
  bool reloaded(screens::DeliveryReportScreen* page) {
    return testing::spinUntil([&] { return !page->controller().state().loading; }, 20s);
  }

  // The dialog is looked up right after the press without a wait, so the page has to open it as
  // its child within the press and without blocking.
  screens::DeliveryReportExportDialog* exportDialog(screens::DeliveryReportScreen* page, const QString& button) {
    QWidget* b = buttonNamed(page, button);
    EXPECT_TRUE(b) << button.toStdString();
    if (!b) return nullptr;
    pressButton(b);
    auto* dialog = page->findChild<screens::DeliveryReportExportDialog*>();
    EXPECT_TRUE(dialog);
    return dialog;
  }

  testing::RecordingDesktopShell* shell_ = nullptr;
};

TEST_F(LiveDeliveryReport, AFreshWorkspaceWithoutAModelKeyStartsAtTheModelGateway) {
  auto* page = open();
  ASSERT_TRUE(page);
  auto* primary = page->findChild<widgets::ConnectorInfoCard*>("primaryActionCard");
  ASSERT_TRUE(primary);
  EXPECT_TRUE(hasLabel(primary,
                       "下一步优先处理“配置工作区模型中台”：补齐 Provider、Base URL、默认模型和 API "
                       "Key，保证生成与跟进能力可用。"));
  const auto& s = *page->controller().state().snapshot;
  // A fresh workspace has none of the four parts ready, which the score card shows as "0 / 4".
  EXPECT_EQ(s.readyCount(), 0);
  EXPECT_EQ(s.overallColor(), core::AppColors::accentViolet);
  EXPECT_TRUE(hasLabel(page->findChild<QWidget*>("scoreCard"), "0 / 4"));
  ASSERT_FALSE(primary->actionButtons().empty());
  EXPECT_EQ(primary->actionButtons()[0]->text(), "去配置模型");
  EXPECT_EQ(primary->actionButtons()[1]->text(), "查看 Connector");
  primary->actionButtons()[0]->click();
  EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/billing"; }, 20s));
}

TEST_F(LiveDeliveryReport, CopyingPutsTheWholeReportOnTheClipboard) {
  auto* page = open();
  ASSERT_TRUE(page);
  QWidget* copy = buttonNamed(page->findChild<QWidget*>("narrativeCard"), "复制报告");
  ASSERT_TRUE(copy);
  pressButton(copy);
  // The clipboard is read without a wait because the copy happens within the press; the snack bar
  // is waited for.
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith("# OrbiLune 客户交付报告\n"));
  // The narrative is the last part of the copied text, with nothing after it.
  EXPECT_TRUE(text.endsWith(page->controller().state().snapshot->customerNarrative()));
  EXPECT_TRUE(testing::spinUntil([&] { return bars_.contains("交付报告已复制"); }, 20s)) << "no snack";
}

TEST_F(LiveDeliveryReport, AnExportIsWrittenIndexedAndCountedByTheServer) {
  auto* page = open();
  ASSERT_TRUE(page);
  auto* dialog = exportDialog(page, "导出首份报告");
  ASSERT_TRUE(dialog);
  // The fields go by position: 0 client, 1 period, 2 owner, 3 scope, 4 acceptance notes. The owner
  // is already filled in when no earlier report exists.
  EXPECT_EQ(dialog->field(2)->text(), "OrbiLune Founder");
  dialog->submitButton()->press();
  // An empty client name is refused within the press, and the dialog stays open with its message.
  EXPECT_EQ(dialog->errorText(), "请先填写客户名称");
  dialog->field(0)->setText("星河 餐饮");
  dialog->field(1)->setText("2026/12");
  // An emptied field must be stored as empty and not fall back to the text it opened with.
  dialog->field(4)->setText("");
  QPointer<screens::DeliveryReportExportDialog> closing = dialog;
  dialog->submitButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return !closing; }, 20s)) << "the dialog stayed";
  // The dialog goes away separately from the end of the export, so the result gets a wait of its
  // own.
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().latestExport.has_value(); }, 20s))
      << "the export never ended";
  const QString path = page->controller().state().latestExport->filePath;
  // The recorded path uses the platform's own separators, so the expected folder is converted
  // before the comparison.
  EXPECT_TRUE(path.startsWith(QDir::toNativeSeparators(exportsDir())));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(testing::spinUntil([&] { return bars_.contains("报告已导出到：" + path); }, 20s)) << "no snack";
  EXPECT_TRUE(page->findChild<QWidget*>("reportMetadataCard"));
  auto* history = page->findChild<QWidget*>("reportHistoryCard");
  ASSERT_TRUE(history);
  EXPECT_TRUE(buttonNamed(page->findChild<QWidget*>("primaryActionCard"), "打开最近报告"));
  bool badge = false;
  for (auto* b : history->findChildren<widgets::Badge*>()) badge = badge || b->label() == "最近 1 份";
  EXPECT_TRUE(badge);
  pressButton(buttonNamed(history, "打开"));
  ASSERT_FALSE(shell_->shown.isEmpty());
  EXPECT_EQ(shell_->shown.back(), path);

  // The record first in the index, with the five values as given.
  auto records = services::readIndexRecords(exportsDir() + "/delivery_reports_index.json", QDateTime::currentDateTime());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  const services::ExportIndexRecord& r = records->front();
  EXPECT_EQ(r.exportType, "delivery_report");
  EXPECT_EQ(r.filePath, path);
  EXPECT_EQ(r.clientName, "星河 餐饮");
  // The index keeps the slash here and the space in the client name as typed.
  EXPECT_EQ(r.deliveryPeriod, "2026/12");
  EXPECT_EQ(r.ownerName, "OrbiLune Founder");
  // The test does not touch this field, so the stored text is the scope the dialog offered.
  EXPECT_EQ(r.deliveryScope, "品牌定位、内容资产、线索跟进、SOP 执行与本地交付证据");
  EXPECT_EQ(r.acceptanceNotes, "");

  const core::Json dashboard = wait(saas().getDashboard());
  // The server counts the report from the index in the same sandbox, so this also checks that it
  // can read the format written here.
  EXPECT_EQ(dashboard["connector"]["recent_delivery_reports"], 1) << dashboard.dump();
  EXPECT_EQ(dashboard["connector"]["report_index_file_readable"], true) << dashboard.dump();
}

TEST_F(LiveDeliveryReport, ReusingARecordPrefillsAllFiveValuesEmptyOnesIncluded) {
  ASSERT_TRUE(QDir().mkpath(exportsDir()));
  QFile index(exportsDir() + "/delivery_reports_index.json");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // The owner and the acceptance notes are empty on purpose, to see whether they come back empty.
  index.write(R"([{"asset_id": "delivery-report", "asset_title": "交付报告", "file_name": "r.md",
                   "file_path": "/x/r.md", "exported_at": "2026-12-14T09:07:00.000", "export_type": "delivery_report",
                   "client_name": "月光", "delivery_period": "Q4", "owner_name": "", "delivery_scope": "范围",
                   "acceptance_notes": ""}])");
  // Closing writes out the buffered data, which has to happen before the page reads the index.
  index.close();
  auto* page = open();
  ASSERT_TRUE(page);
  auto* dialog = exportDialog(page, "复用元数据");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->field(0)->text(), "月光");
  EXPECT_EQ(dialog->field(1)->text(), "Q4");
  // An empty owner in the record wins over the name that a first export offers.
  EXPECT_EQ(dialog->field(2)->text(), "");
  EXPECT_EQ(dialog->field(3)->text(), "范围");
  EXPECT_EQ(dialog->field(4)->text(), "");
  dialog->reject();
}

TEST_F(LiveDeliveryReport, TwoBrandsAndAssetsWithoutAPlanAskForAPlan) {
  const models::BrandItem a = wait(saas().createBrand("甲", "douyin", "定位", "受众"));
  wait(saas().createBrand("乙", "douyin", "定位", "受众"));
  // The plan id is left empty, so the workspace has brands and assets but no content plan, and the
  // business loop has to point there.
  for (const char* title : {"一", "二", "三"}) wait(saas().createContentAsset(a.id, {}, title, {}, {}, {}, {}, "draft"));
  auto* page = open();
  ASSERT_TRUE(page);
  QWidget* action = buttonNamed(page->findChild<QWidget*>("businessLoopCard"), "安排内容计划");
  ASSERT_TRUE(action);
  pressButton(action);
  EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/content-plans"; }, 20s));
}

TEST_F(LiveDeliveryReport, ADamagedExportsIndexShowsTheErrorAndAReload) {
  ASSERT_TRUE(QDir().mkpath(exportsDir()));
  QFile index(exportsDir() + "/exports_index.json");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // The array breaks off inside its first object, so the index exists but cannot be parsed.
  index.write("[{\"file_path\": ");
  index.close();
  auto* page = open();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->controller().state().error.has_value());
  auto* panel = page->findChild<QWidget*>("deliveryReportError");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(hasLabel(panel, *page->controller().state().error));
  QWidget* reload = buttonNamed(panel, "重新加载");
  ASSERT_TRUE(reload);
  // With the file gone the reload succeeds: a missing index counts as no exports yet, and only a
  // damaged one is an error.
  ASSERT_TRUE(QFile::remove(exportsDir() + "/exports_index.json"));
  pressButton(reload);
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().snapshot.has_value(); }, 20s));
  EXPECT_TRUE(reloaded(page));
  EXPECT_FALSE(page->controller().state().error.has_value());
}

}  // namespace
}  // namespace orbilune::app
