// The content assets and publish review pages with their dialogs in the
// running window against the real orbilune-server (a sandbox of the
// test's own, a recording desktop shell): exports asked first and then
// written, the hand-off of a ready asset to review, the review SOP run,
// and the model calls with no model and with a scripted one.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/app_providers.h"
#include "app/screens/connector_screen.h"
#include "app/screens/content_asset_dialogs.h"
#include "app/screens/content_assets_screen.h"
#include "app/screens/lead_dialogs.h"
#include "app/screens/leads_screen.h"
#include "app/tests/live_workbench.h"
#include "app/testing/files.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_outline_button.h"
#include "app/widgets/zo_button.h"
#include "tests/harness/fake_chat_vendor.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

// Presses the content asset, publish review and connector pages through their widgets and reads
// the results from three places: the snack bar texts kept in bars_, the server's rows fetched
// through saas(), and the files in the sandbox's export folder. LiveDelivery runs with no model in
// its config, while LiveDeliveryWithModel adds a scripted vendor that answers with this constant,
// so the same pages can be followed down both their failing and their succeeding paths. Server
// calls and page loads end later on the event loop, so a press that starts one is followed by a
// bounded spin before its checks.
constexpr const char* kModelAnswer = "Title: 新品首发\nCover copy: 早八续命\nBody or script: 一杯燕麦拿铁。\nTags: 咖啡,早餐";

// The helpers create rows straight on the server, behind the page's back: a page that is already
// open shows them only after a refresh, so tests create their rows before open() or call refresh()
// afterwards.
class LiveDelivery : public LiveWorkbench {
 protected:
  // The config text and the shell override go in before the base SetUp, and the snack bar wiring
  // comes after it because it needs window_.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    // yaml() is virtual and is called here rather than in a constructor, so a derived fixture's
    // override is reached with its own members already built.
    dir_.setConfigYaml(yaml());
    providers_.overrideWith(providers::desktopShellProvider, [this](core::ProviderRef&) {
      auto shell = std::make_unique<testing::RecordingDesktopShell>();
      // The raw pointer is taken before ownership leaves with the unique_ptr. It does not own the
      // shell, and it stays null until this factory runs.
      shell_ = shell.get();
      return shell;
    });
    LiveWorkbench::SetUp();
    // Snack bars that stay are kept on screen, so their action can be used.
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(window_.get());
    // With a null member this cuts whatever connections run from shown to the window. It has to
    // come before the connect below, which uses the same window as its context and would be cut as
    // well.
    QObject::disconnect(host, SIGNAL(shown(QString)), window_.get(), nullptr);
    QObject::connect(host, &widgets::SnackBarHost::shown, window_.get(), [this, host](const QString& text) {
      bars_ << text;
      // A bar without an action is dismissed at once to make room for the next one; a bar with an
      // action stays until pressSnackAction(). This counts on current() being set by the time
      // shown is emitted.
      if (!host->current()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))) host->dismissCurrent();
    });
  }
  virtual std::string yaml() const { return sandboxYaml(); }
  // The path stands in single quotes so that YAML takes it literally, backslashes included.
  std::string sandboxYaml() const { return "sandbox:\n  workspace_dir: '" + sandbox_.path().toStdString() + "'\n"; }
  QString exportDir() const { return sandbox_.path() + "/connector_exports/content_assets"; }
  QStringList exportedFiles() const {
    // A folder that does not exist yet gives an empty list, so a check for no exports also holds
    // before the first one. The filter keeps the JSON index files out of the count.
    return QDir(exportDir()).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
  }
  // Uses the action of the snack bar on screen.
  void pressSnackAction() {
    // A failed assertion leaves this helper but not the calling test, which carries on already
    // marked as failed.
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(window_.get());
    ASSERT_TRUE(host->current());
    auto* action = host->current()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_TRUE(action);
    action->click();
  }
  // bars_ keeps the texts of dismissed bars too, so this is also true for a text shown earlier in
  // the test. The whole text must match.
  bool barShown(const QString& text) {
    return testing::spinUntil([&] { return bars_.contains(text); }, 20s);
  }

  models::BrandItem brand() { return wait(saas().createBrand("轻氧", "xiaohongshu", "白领咖啡", "上班族")); }
  models::ContentPlanItem plan(const QString& brandId) {
    return wait(saas().createContentPlan(brandId, "春季新品", "xiaohongshu", "post", "manual", "曝光", "idea"));
  }
  // The outline is empty while body and cover are filled, so the tags decide whether the export
  // finds a gap: with "" the page names 缺少标签, with "咖啡" the hand-off goes straight on.
  models::ContentAssetItem asset(const QString& brandId, const QString& planId, const QString& title,
                                 const QString& tags) {
    return wait(saas().createContentAsset(brandId, planId, title, "", "一杯燕麦拿铁。", "早八续命", tags, "draft"));
  }
  std::vector<models::LeadItem> leads() { return wait(saas().listLeads()); }

  QTemporaryDir sandbox_;
  testing::RecordingDesktopShell* shell_ = nullptr;
};

// The vendor is a member, so it is built before SetUp() asks yaml() for its config block. The
// sandbox block has to stay in front of it, or exports would no longer be directed to the folder
// the helpers read.
class LiveDeliveryWithModel : public LiveDelivery {
 protected:
  std::string yaml() const override { return sandboxYaml() + vendor_.llmYaml("m"); }
  orbilune::testing::FakeChatVendor vendor_{kModelAnswer};
};

TEST_F(LiveDelivery, AnAssetWithGapsIsExportedOnlyAfterTheAskAndThenShownInItsFolder) {
  const auto b = brand();
  asset(b.id, plan(b.id).id, "新品", "");
  auto* page = open<screens::ContentAssetsScreen>("/content-assets");
  ASSERT_TRUE(page);
  // The signal carries the card's row and then the action's position; action 1 is the export. The
  // empty tags leave one gap, so the page asks instead of writing.
  emit page->cards()->actionPressed(0, 1);
  ASSERT_TRUE(barShown("导出前请先补齐：缺少标签"));
  // Lets pending work run first, so that a file written in spite of the ask would be there for the
  // check below.
  testing::settle();
  EXPECT_TRUE(exportedFiles().isEmpty());

  pressSnackAction();
  // The first bar was the ask and the second is the result, so a count of two means that the
  // confirmed export has ended.
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.size() == 2; }, 20s));
  ASSERT_EQ(exportedFiles().size(), 1);
  const QString file = exportDir() + "/" + exportedFiles().front();
  EXPECT_EQ(bars_[1], "已导出到: " + file + "，并已自动创建导出目录");
  // The index must hold the path as plain UTF-8 with unescaped slashes, since raw bytes are
  // compared and no JSON is parsed.
  EXPECT_TRUE(testing::readBytes(exportDir() + "/exports_index.json").contains(file.toUtf8()));
  EXPECT_FALSE(page->controller().state().exporting);
  // The action of the result bar shows the file in its folder: the path has to arrive in the
  // shell's shown list, while paths stays empty.
  pressSnackAction();
  EXPECT_EQ(shell_->shown, QStringList{file});
  EXPECT_TRUE(shell_->paths.isEmpty());
}

TEST_F(LiveDelivery, WithoutAModelTheHandOffKeepsOneReviewItemAndThenOffersItsReview) {
  const auto b = brand();
  asset(b.id, plan(b.id).id, "新品", "咖啡");
  auto* page = open<screens::ContentAssetsScreen>("/content-assets");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->nextStepButton()->isActive());
  // A double press starts one hand-off.
  emit page->cards()->actionPressed(0, 2);
  // Emitting the signal goes past the button itself, so the page has to drop the second press by
  // its own state while the first hand-off is still running.
  emit page->cards()->actionPressed(0, 2);
  // The bar alone is not enough: the label checked below depends on the reloaded list, so the
  // hand-off and the load must both have ended.
  ASSERT_TRUE(testing::spinUntil([&] {
    return bars_.size() == 1 && !page->controller().state().creatingReview && !page->controller().state().loading;
  }, 20s));
  EXPECT_TRUE(bars_[0].startsWith("创建发布审核失败：")) << bars_[0].toStdString();
  // The bar reports a failure, yet the review row made before the model step stays stored. That is
  // why the next press can open it instead of creating a second one.
  ASSERT_EQ(leads().size(), 1u);
  // The stored item is loaded: the button now opens its review.
  EXPECT_EQ(page->cards()->cardModel()->cards().at(0).actions.at(2), "生成审核建议");
  emit page->cards()->actionPressed(0, 2);
  QPointer<screens::GenerateLeadReplyDialog> reply = page->findChild<screens::GenerateLeadReplyDialog*>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(leads().size(), 1u);
  // Generate-reply without a model: the failure, and the dialog usable again.
  reply->generateButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.size() == 2 && !reply->isWorking(); }, 20s));
  // A reply without a model ends in status 500, while the playbook run in the SOP test ends in
  // 503. Both texts are compared whole, so a changed status on the server breaks these checks.
  EXPECT_EQ(bars_[1], "bad reply: HTTP 500 Internal Server Error");
  reply->closeButton()->press();
  EXPECT_TRUE(closed(reply));
}

TEST_F(LiveDelivery, GenerationWithoutAModelSaysSoAndTheEditorStoresTheReviewTimeInUtc) {
  const auto b = brand();
  const auto p = plan(b.id);
  auto* assets = open<screens::ContentAssetsScreen>("/content-assets");
  ASSERT_TRUE(assets);
  EXPECT_EQ(assets->listPage()->emptyTitle(), "还没有内容资产");
  // The generate dialog is opened from the empty list's own button, so this path needs a workspace
  // without assets.
  assets->listPage()->emptyActionButton()->press();
  QPointer<screens::GenerateAssetDialog> generate = assets->findChild<screens::GenerateAssetDialog*>();
  ASSERT_TRUE(generate);
  generate->directionField()->setText("高转化");
  generate->submitButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty() && !generate->isBusy(); }, 20s));
  EXPECT_EQ(bars_[0], "AI model is not configured. Please configure an available model provider or API key in settings.");
  // After a failure the dialog stays open for another try; in the test with a model it closes by
  // itself on success.
  EXPECT_TRUE(generate->isVisible());
  generate->cancelButton()->click();
  EXPECT_TRUE(closed(generate));

  auto* review = open<screens::LeadsScreen>("/leads");
  ASSERT_TRUE(review);
  review->scaffold()->primaryButton()->press();
  QPointer<screens::LeadEditorDialog> editor = review->findChild<screens::LeadEditorDialog*>();
  ASSERT_TRUE(editor);
  editor->field("审核标题")->setText("首发");
  editor->field("发布上下文 *")->setText("小红书早八");
  editor->field("审核备注 *")->setText("待看");
  editor->field("复核时间（YYYY-MM-DD HH:mm）")->setText("2026-03-08 14:05");
  editor->submitButton()->press();
  ASSERT_TRUE(closed(editor));
  const auto stored = leads();
  ASSERT_EQ(stored.size(), 1u);
  // The test fills in neither channel nor stage, so these two values are what the editor supplies
  // by default.
  EXPECT_EQ(stored[0].channel, "wechat");
  EXPECT_EQ(stored[0].dealStage, "new");
  ASSERT_TRUE(stored[0].nextFollowUpAt);
  // The time is entered as local time and stored in UTC: 14:05 minus 8 hours is 06:05. The
  // expected value therefore assumes a process running at UTC+8.
  EXPECT_EQ(stored[0].nextFollowUpAt->toUTC(), QDateTime(QDate(2026, 3, 8), QTime(6, 5), Qt::UTC));
}

TEST_F(LiveDelivery, AReviewItemIsExportedOnlyWhenReadyAndTheSopWithoutAModelFails) {
  const auto b = brand();
  const auto a = asset(b.id, plan(b.id).id, "新品", "咖啡");
  // Contact and notes are filled, so the missing review time is the one gap that the ask below has
  // to name.
  wait(saas().createLead({.brandId = b.id, .sourceAssetId = a.id, .channel = "douyin", .nickname = "新品: 首发",
                          .contact = "小红书", .notes = "待看"}));
  auto* page = open<screens::LeadsScreen>("/leads");
  ASSERT_TRUE(page);
  emit page->cards()->actionPressed(0, 1);
  ASSERT_TRUE(barShown("导出前请先补齐：未设置复核时间"));
  testing::settle();
  EXPECT_TRUE(exportedFiles().isEmpty());

  // The SOP without a model: the playbook is made once, the run fails.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both attempts show the same text, so the count taken before the press tells this attempt's
    // bar from the previous one.
    const int before = bars_.size();
    emit page->cards()->actionPressed(0, 3);
    ASSERT_TRUE(testing::spinUntil([&] { return bars_.size() == before + 1 && !page->controller().state().running; }, 20s));
    EXPECT_EQ(bars_.back(), "执行 SOP 失败：bad reply: HTTP 503 Service Unavailable");
    EXPECT_EQ(page->cards()->cardModel()->cards().at(0).actions.at(3), "跑 SOP");
  }
  // Two failed runs leave one playbook: the first attempt creates it and the second finds it
  // again.
  EXPECT_EQ(wait(saas().listPlaybooks()).size(), 1u);

  auto lead = leads().front();
  // The review time closes the gap; nickname, contact and notes are carried over so that the
  // update does not open another one.
  services::LeadInput ready{.nickname = lead.nickname, .contact = lead.contact, .notes = lead.notes,
                            .nextFollowUpAt = QDateTime::currentDateTimeUtc().addDays(1)};
  wait(saas().updateLead(lead.id, ready));
  page->scaffold()->refresh();
  // This relies on refresh() setting loading before it returns; otherwise the wait would pass at
  // once on the old rows.
  ASSERT_TRUE(testing::spinUntil([&] { return !page->controller().state().loading; }, 20s));
  emit page->cards()->actionPressed(0, 1);
  ASSERT_TRUE(testing::spinUntil([&] { return exportedFiles().size() == 1 && bars_.back().startsWith("审核记录已导出到 "); }, 20s));
  // The colon and the space in the nickname each become an underscore in the file name, so "新品:
  // 首发" turns into "新品__首发".
  EXPECT_TRUE(exportedFiles().front().startsWith("lead_新品__首发_")) << exportedFiles().front().toStdString();
}

TEST_F(LiveDeliveryWithModel, AGeneratedDraftIsListedAndAReadyAssetIsHandedOffToReview) {
  const auto b = brand();
  const auto p = plan(b.id);
  auto* page = open<screens::ContentAssetsScreen>("/content-assets");
  ASSERT_TRUE(page);
  page->listPage()->emptyActionButton()->press();
  QPointer<screens::GenerateAssetDialog> generate = page->findChild<screens::GenerateAssetDialog*>();
  ASSERT_TRUE(generate);
  generate->directionField()->setText("高转化");
  generate->submitButton()->press();
  ASSERT_TRUE(closed(generate));
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().assets.size() == 1; }, 20s));
  EXPECT_EQ(wait(saas().listContentAssets()).at(0).status, "draft");

  // The spaces around the title are deliberate: the review item below must be named "新品 审核", built
  // from the trimmed title.
  const auto ready = asset(b.id, p.id, "  新品  ", "咖啡");
  page->scaffold()->refresh();
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().assets.size() == 2; }, 20s));
  // The list now holds the generated draft as well, and its order is not assumed: the row is found
  // by id, and a value of -1 means that the asset is not shown.
  int row = -1;
  for (int i = 0; i < static_cast<int>(page->shownAssets().size()); ++i) {
    if (page->shownAssets()[static_cast<size_t>(i)].id == ready.id) row = i;
  }
  ASSERT_GE(row, 0);
  emit page->cards()->actionPressed(row, 2);
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/leads"; }, 20s));
  EXPECT_TRUE(bars_.contains("已创建审核项并写入 AI 审核建议，可继续到审核页复核发布记录。"));
  const auto stored = leads();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].channel, "content_review");
  EXPECT_EQ(stored[0].nickname, "新品 审核");
  EXPECT_EQ(stored[0].status, "contacted");
  EXPECT_EQ(stored[0].offer, "轻氧");
  EXPECT_TRUE(stored[0].notes.startsWith("来自内容资产《新品》的首轮审核"));
  // The notes open with the asset's origin and end with the full model answer, so nothing may be
  // added after it.
  EXPECT_TRUE(stored[0].notes.endsWith(QString("AI suggested reply:\n") + kModelAnswer)) << stored[0].notes.toStdString();
}

TEST_F(LiveDeliveryWithModel, TheReviewDialogAndTheSopWriteIntoTheItem) {
  const auto b = brand();
  const auto a = asset(b.id, plan(b.id).id, "新品", "咖啡");
  wait(saas().createLead({.brandId = b.id, .sourceAssetId = a.id, .channel = "douyin", .nickname = "首发",
                          .status = "new", .dealStage = "new", .contact = "小红书", .notes = "旧备注"}));
  auto* page = open<screens::LeadsScreen>("/leads");
  ASSERT_TRUE(page);

  // "生成建议" then "关闭": yes, nothing stored.
  emit page->cards()->actionPressed(0, 2);
  QPointer<screens::GenerateLeadReplyDialog> reply = page->findChild<screens::GenerateLeadReplyDialog*>();
  ASSERT_TRUE(reply);
  reply->generateButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return !reply->reviewView()->toPlainText().isEmpty(); }, 20s));
  EXPECT_EQ(reply->reviewView()->toPlainText(), kModelAnswer);
  // Starts at -1, which is neither Accepted nor Rejected, so a dialog that closes without emitting
  // finished is noticed too.
  int result = -1;
  QObject::connect(reply, &QDialog::finished, [&](int r) { result = r; });
  reply->closeButton()->press();
  ASSERT_TRUE(closed(reply));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(leads().front().notes, "旧备注");

  // The SOP: made once, run, written back; a second run takes it again.
  emit page->cards()->actionPressed(0, 3);
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/playbooks"; }, 20s));
  EXPECT_TRUE(bars_.contains("已执行 SOP《待发布内容审核 SOP》，并把结果写回审核备注与复核状态。"));
  const auto lead = leads().front();
  EXPECT_EQ(lead.status, "contacted");
  EXPECT_EQ(lead.dealStage, "contacted");
  EXPECT_TRUE(lead.nextFollowUpAt.has_value());
  const auto runs = wait(saas().listPlaybookRuns());
  ASSERT_EQ(runs.size(), 1u);
  // The run's output is trimmed and added after a blank line, and the old notes stay in front of
  // it.
  EXPECT_EQ(lead.notes, "旧备注\n\nSOP 执行记录（待发布内容审核 SOP）：\n" + runs[0].output.trimmed());

  // A successful run has moved the router to /playbooks, so the review page is opened anew and the
  // old pointer is replaced.
  page = open<screens::LeadsScreen>("/leads");
  ASSERT_TRUE(page);
  emit page->cards()->actionPressed(0, 3);
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/playbooks"; }, 20s));
  EXPECT_EQ(wait(saas().listPlaybooks()).size(), 1u);
  EXPECT_EQ(wait(saas().listPlaybookRuns()).size(), 2u);
}


// A chip of the Connector page by its label, in the given panel.
screens::ConnectorChecklistChip* chip(QWidget* page, const QString& label) {
  // Gives null when no chip has exactly this label, so callers check the result before they use
  // it.
  for (auto* c : page->findChildren<screens::ConnectorChecklistChip*>()) {
    if (c->label() == label) return c;
  }
  return nullptr;
}

// A missing badge gives an empty text, so the comparison fails with a readable message instead of
// a crash.
QString badgeText(QWidget* page, const char* name) {
  auto* b = page->findChild<widgets::Badge*>(QString::fromLatin1(name));
  return b ? b->label() : QString();
}

TEST_F(LiveDelivery, TheConnectorPageFollowsTheEvidenceOnDisk) {
  auto* page = open<screens::ConnectorScreen>("/connector");
  ASSERT_TRUE(page);
  EXPECT_EQ(badgeText(page, "acceptanceBadge"), "0 / 9 已通过");
  EXPECT_EQ(badgeText(page, "checklistBadge"), "1 / 8 已就绪");
  auto* gap = page->findChild<widgets::ZoOutlineButton*>("connectorGapAction");
  ASSERT_TRUE(gap);
  // The gap action leads to the page where the gap can be closed; with nothing exported yet, that
  // is the content assets page.
  gap->press();
  EXPECT_EQ(window_->router().location(), "/content-assets");

  // Every kind exported, a report planted in its index.
  const auto b = brand();
  const auto a = asset(b.id, plan(b.id).id, "新品", "咖啡");
  screens::ConnectorExportService exports = screens::ConnectorExportService::of(providers_);
  // Turns the asynchronous export into a plain call. The outer optional says that it ended and the
  // inner outcome whether it succeeded; a failure gives an empty path.
  auto exported = [&](auto call) {
    std::optional<screens::ExportCall::Outcome> got;
    call.then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, 20s));
    return got && *got ? (*got)->record.filePath : QString();
  };
  models::LeadItem lead;
  // This lead and the playbook and run below are not stored on the server: the exporter takes them
  // as plain values.
  lead.id = "l1";
  lead.nickname = "首发";
  lead.contact = QString(60, u'境');
  lead.notes = QString(60, u'注');
  const QString leadFile = exported(exports.exportLead("轻氧", lead, a.title));
  services::PlaybookItem playbook{.id = "p1", .name = "审核 SOP", .scenario = QString(60, u'景')};
  services::PlaybookRunItem run{.id = "r1", .input = "in", .output = QString(80, u'产')};
  exported(exports.exportPlaybookRun(playbook, run));
  models::ContentAssetItem long_ = a;
  long_.body = QString(300, u'文');
  long_.outline = "提纲";
  // This export comes last, which makes it the newest file, the one that is copied and then
  // removed further down.
  const QString newest = exported(exports.exportContentAsset(long_, "轻氧", "春季新品"));
  ASSERT_FALSE(newest.isEmpty());
  ASSERT_FALSE(leadFile.isEmpty());
  // The record is dated 2020, long before the exports just made, so it adds a delivery report
  // without replacing the newest file.
  testing::writeBytes(exportDir() + "/delivery_reports_index.json",
                      R"([{"asset_id":"delivery-report","file_path":"/x/r.md","export_type":"delivery_report","exported_at":"2020-01-01T00:00:00.000"}])");

  page = open<screens::ConnectorScreen>("/connector");
  ASSERT_TRUE(page);
  EXPECT_EQ(badgeText(page, "acceptanceBadge"), "9 / 9 已通过");
  EXPECT_EQ(badgeText(page, "checklistBadge"), "8 / 8 已就绪");
  EXPECT_FALSE(page->findChild<widgets::ZoOutlineButton*>("connectorGapAction"));

  // The newest file copied, then gone: the page still loads.
  page->copyText(newest, "最近导出文件路径");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), newest);
  EXPECT_TRUE(barShown("最近导出文件路径 已复制"));
  // The file goes but its index record stays, so the chip has to look at the disk and not just at
  // the index.
  ASSERT_TRUE(QFile::remove(newest));
  page->scaffold()->refresh();
  ASSERT_TRUE(testing::spinUntil([&] { return !page->controller().state().loading; }, 20s));
  ASSERT_TRUE(chip(page, "最近文件存在"));
  EXPECT_FALSE(chip(page, "最近文件存在")->done());

  // A damaged report index fails the whole page until it is mended.
  testing::writeBytes(exportDir() + "/delivery_reports_index.json", "not json");
  page->scaffold()->refresh();
  ASSERT_TRUE(testing::spinUntil([&] { return page->listPage()->phase() == core::ListPhase::error; }, 20s));
  // An empty array is a valid index, so the retry can load the page again even though the planted
  // report is gone.
  testing::writeBytes(exportDir() + "/delivery_reports_index.json", "[]");
  page->listPage()->retryButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return page->listPage()->phase() == core::ListPhase::loaded; }, 20s));
}

}  // namespace
}  // namespace orbilune::app
