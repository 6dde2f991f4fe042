/*
 * Shows one loaded ConnectorPageData as a scrolling column of cards and panels. A refresh goes
 * from the header to the list page, whose reloadRequested signal starts a load on the controller;
 * the controller's change signal then runs render. That updates the list page's state at each
 * change, but calls rebuild only when the data differs from the copy in shown_. A rebuild throws
 * the old sections away and makes new ones, so no section is updated in place. The buttons hold
 * their own copies of paths and texts, because they outlive the call that made them.
 */
#include "app/screens/connector_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/format_date.h"
#include "app/screens/workbench_page.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/labels.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using core::AppColors;
using services::ConnectorExportRecord;
using widgets::CardAction;

namespace {

// The equal stretch factors give both cards half of the width left after the gap. The row becomes
// the parent of both, so deleting the row in a later rebuild deletes them too.
QWidget* pair(QWidget* left, QWidget* right) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(left, 1);
  layout->addWidget(right, 1);
  return row;
}

// Wrapping is on because the callers pass whole sentences or several lines joined by line breaks,
// which would otherwise force the column wider.
QLabel* text(const QString& t, const QColor& color = AppColors::secondaryText) {
  return widgets::plainLabel(t, core::AppTheme::dark().text.bodyMedium, color, widgets::Wrap::Yes);
}

// Stands in for a parent folder that came back empty, so the row's folder line still says
// something after its caption.
QString orNoFolder(const QString& parent) { return parent.isEmpty() ? QStringLiteral("未解析到目录") : parent; }

}  // namespace

// The accessible name spells out done or not done, as the mark and the colour alone tell a screen
// reader little. The state is fixed at construction; a changed state means a new chip.
ConnectorChecklistChip::ConnectorChecklistChip(const QString& label, bool done, QWidget* parent)
    : QWidget(parent), label_(label), done_(done) {
  setObjectName(QStringLiteral("connectorChecklistChip"));
  const QColor color = done ? AppColors::readyGreen : AppColors::warningAmber;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 4, 10, 4);
  auto* mark = widgets::plainLabel(done ? QStringLiteral("✔") : QStringLiteral("○"), core::AppTheme::dark().text.bodySmall, color);
  layout->addWidget(mark);
  layout->addWidget(widgets::plainLabel(label, core::AppTheme::dark().text.bodySmall, color));
  setAccessibleName(label + (done ? QStringLiteral("：已完成") : QStringLiteral("：未完成")));
  // The selector uses the object name so that the border applies to the chip and is not inherited
  // by the two labels inside it.
  setStyleSheet(QStringLiteral("#connectorChecklistChip { border: 1px solid %1; border-radius: 12px; }").arg(color.name()));
  // A plain QWidget subclass does not paint a style sheet's background or border unless this
  // attribute is set.
  setAttribute(Qt::WA_StyledBackground);
}

// Builds the fixed frame once and leaves the content column empty; the sections come later from
// rebuild. The order matters: the list page must exist before the frame takes it as its body, and
// the signals must be connected before the first load.
ConnectorScreen::ConnectorScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), controller_(ConnectorExportService::of(providers), this), go_(std::move(go)) {
  content_ = new QWidget;
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  // The sections keep their own heights; the column scrolls when the
  // window is shorter than they are.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the scroll area stretch the content to the viewport's width, so the wrapped labels follow
  // the window instead of keeping their first width.
  scroll->setWidgetResizable(true);
  // The scroll area takes ownership of content_ here; until this call the widget has no parent.
  scroll->setWidget(content_);
  list_ = new widgets::ListPage(scroll, {});
  // Both the action button and the frame's refresh go through the list page's refresh area rather
  // than straight to the controller, so they share one path with reloadRequested. The closures
  // read list_ when they run.
  scaffold_ = installWorkbenchFrame(this, {
      .title = QStringLiteral("本地 Connector"),
      .subtitle = QStringLiteral("围绕本地连接、素材目录和导出链路做交付前复核，承接客户交付工作区到桌面的最后一段。"),
      .actionLabel = QStringLiteral("刷新状态"),
      .onAction = [this] { list_->refreshArea()->refresh(); },
      .onRefresh = [this] { list_->refreshArea()->refresh(); },
      .body = list_,
  });
  // Connected before the load below, so that a change signalled while load is still running
  // already reaches render.
  connect(list_, &widgets::ListPage::reloadRequested, &controller_, &ConnectorController::load);
  connect(&controller_, &core::Notifier::changed, this, &ConnectorScreen::render);
  controller_.load();
  // Draws the controller's current state at once, without waiting for a change signal.
  render();
}

// Blank text leaves the clipboard as it was and shows no message. The trimming is for the test
// alone: the value is copied with its outer spaces and line breaks.
void ConnectorScreen::copyText(const QString& value, const QString& label) {
  if (value.trimmed().isEmpty()) return;
  QGuiApplication::clipboard()->setText(value);
  // The copy has already happened at this point; a page that is not visible just leaves out the
  // message.
  if (isVisible()) widgets::showSnackBar(this, label + QStringLiteral(" 已复制"), widgets::SnackKind::success);
}

// Runs at each controller change, so it keeps cheap work apart from costly work: phase, error and
// reload state are passed on each time, while the sections are rebuilt only for different data.
void ConnectorScreen::render() {
  const ConnectorState& s = controller_.state();
  // An empty shown_ differs from any data, so the first finished load builds the sections even
  // when its data is all defaults. Before that, everLoaded keeps the default state from being
  // drawn as a real result. The comparison covers each field of the page data, so a reload that
  // finds nothing new leaves the widgets alone.
  if (s.everLoaded && shown_ != s.data) {
    shown_ = s.data;
    rebuild(s.data);
  }
  // Outside the branch above on purpose: a failed or running reload changes the phase or the error
  // without changing the data.
  const ListBody body = s.body();
  list_->showState(body.phase, s.error, body.reloading);
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

// Replaces the whole column. All sections read the same flags, status and mix computed here from
// one load, so the headline, the badges and the chips agree with each other.
void ConnectorScreen::rebuild(const ConnectorPageData& d) {
  // takeAt hands over the layout item and returns null once the column is empty. The stretch at
  // the end of the previous build comes out here too; it has no widget, so only its item is
  // deleted.
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Out of the tree at once; deleted once the event that got here ends.
    if (QWidget* w = item->widget()) {
      w->setParent(nullptr);
      w->deleteLater();
    }
    // Deleting the item does not delete the widget it held, which is why the widget is dealt with
    // separately above.
    delete item;
  }
  const ConnectorFlags f = connectorFlags(d);
  const ConnectorStatus status = connectorStatus(f);
  const QString mix = evidenceMixLabel(d);
  const auto& a = d.acceptance;
  // Held by value so that the closures below can take their own copy and do not depend on this
  // function's locals after it returns.
  const ConnectorExportService exports = controller_.exports();
  // These two pointers look into d and are valid only during this call. Code that runs on a later
  // click must copy what it needs out of them.
  const ConnectorExportRecord* newest = d.exports.empty() ? nullptr : &d.exports.front();
  const ConnectorExportRecord* newestReport = d.reports.empty() ? nullptr : &d.reports.front();
  // This and the next three helpers work in two steps: the call made now copies its arguments into
  // a closure, and a click later runs that closure. That way a button keeps the path it was built
  // with.
  auto openFile = [exports](const QString& path) { return [exports, path] { exports.openFile(path); }; };
  auto openDir = [exports](const QString& path) { return [exports, path] { exports.openDirectory(path); }; };
  auto copy = [this](const QString& value, const QString& label) { return [this, value, label] { copyText(value, label); }; };
  auto goTo = [this](const QString& to) { return [this, to] { go_(to); }; };
  auto add = [this](QWidget* w) { column_->addWidget(w); };

  // 1. The headline.
  add(new widgets::SummaryHeroCard(QStringLiteral("交付复核状态"), status.label,
                                   QStringLiteral("%1 / 8 项已就绪 · ").arg(f.checklistDone) + mix + QStringLiteral(" · ") +
                                       status.subtitle,
                                   status.color));

  // 2. The chain.
  widgets::ConnectorInfoCard::Params chain{.title = QStringLiteral("Connector 证据链总览"),
                                           .body = evidenceChainDescription(d, f),
                                           .icon = QStringLiteral("hub"),
                                           .color = f.readyForDelivery ? AppColors::readyGreen : AppColors::accentViolet,
                                           .statusLabel = mix};
  // The first button follows the state: with a report it opens the newest one, and without a
  // report it leads to the page that makes one.
  chain.primary = newestReport ? CardAction{QStringLiteral("打开最近报告"), openFile(newestReport->filePath), QStringLiteral("article")}
                               : CardAction{QStringLiteral("去导出报告"), goTo(QStringLiteral("/delivery-report")), QStringLiteral("article")};
  // With no export the second button keeps its default value; the third below depends only on the
  // directory, so either can be present without the other.
  if (newest) chain.secondary = {QStringLiteral("打开最近证据"), openFile(newest->filePath), QStringLiteral("folder_open")};
  if (!d.directory.isEmpty()) chain.tertiary = {QStringLiteral("打开交付目录"), openDir(d.directory), {}};
  add(new widgets::ConnectorInfoCard(chain));

  // 3. Index files and the last export.
  widgets::ConnectorInfoCard::Params index{.title = QStringLiteral("索引文件状态"), .icon = QStringLiteral("article")};
  if (f.indexEvidence) {
    // The exports index comes first. The delivery report index is used only when the exports index
    // file does not exist, so the body text, the open buttons and the copied path all refer to the
    // same file.
    const QString path = d.health.indexFileExists ? d.health.indexFilePath : d.health.reportIndexFilePath;
    index.color = AppColors::readyGreen;
    index.statusLabel = QStringLiteral("索引证据已生成");
    index.body = path + QStringLiteral("\n索引证据已经落盘，可直接打开文件、复制路径，或回到所在目录继续做交付回查。");
    index.primary = {QStringLiteral("打开索引"), openFile(path), QStringLiteral("article")};
    index.secondary = {QStringLiteral("打开索引目录"), openDir(ConnectorExportService::parentDirectory(path)), QStringLiteral("folder_open")};
    index.tertiary = {QStringLiteral("复制索引路径"), copy(path, QStringLiteral("索引文件路径")), {}};
  } else {
    index.color = AppColors::warningAmber;
    index.statusLabel = QStringLiteral("索引证据未生成");
    index.body = QStringLiteral("还没有检测到 exports_index.json 或 delivery_reports_index.json，请先完成一次内容导出或交付报告导出。");
  }
  // Fills the three buttons for the newest export and is shared by two cards. With no export it
  // returns early and the card keeps its defaults. It captures by reference, so call it only
  // within this function; the closures it stores hold copies.
  auto newestActions = [&](widgets::ConnectorInfoCard::Params& p) {
    if (!newest) return;
    p.primary = {QStringLiteral("打开最近文件"), openFile(newest->filePath), QStringLiteral("article")};
    p.secondary = {QStringLiteral("打开所在目录"), openDir(ConnectorExportService::parentDirectory(newest->filePath)),
                   QStringLiteral("folder_open")};
    p.tertiary = {QStringLiteral("复制文件路径"), copy(newest->filePath, QStringLiteral("最近导出文件路径")), {}};
  };
  widgets::ConnectorInfoCard::Params last{.title = QStringLiteral("最近一次导出"), .icon = QStringLiteral("history")};
  // The date comes from the health summary, while the records come from a separate list. A date
  // can therefore be shown next to the text saying that the records are still awaited.
  if (d.health.lastExportAt) {
    last.color = AppColors::primaryBlue;
    last.statusLabel = QStringLiteral("回查记录已形成");
    last.body = core::formatDate(d.health.lastExportAt) + QStringLiteral(" · ") +
                (f.recordsPresent ? QStringLiteral("最近记录可回查") : QStringLiteral("等待记录同步"));
  } else {
    last.color = AppColors::accentViolet;
    last.statusLabel = QStringLiteral("暂无回查记录");
    last.body = QStringLiteral("还没有导出记录，当前无法完成本地交付复核。");
  }
  // Placed after both branches because the buttons depend on there being a newest record, not on
  // the summary having a date.
  newestActions(last);
  add(pair(new widgets::ConnectorInfoCard(index), new widgets::ConnectorInfoCard(last)));

  // 4. The nine acceptance checks.
  auto chips = [](const std::vector<std::pair<QString, bool>>& items) {
    // Makes a wrapping row of chips with 8 pixels between them in both directions, so a narrow
    // window gets more lines instead of cut labels. The acceptance panel and the checklist both
    // use it.
    auto* row = new QWidget;
    auto* flow = new widgets::FlowLayout(row, 8, 8);
    for (const auto& [label, done] : items) flow->addWidget(new ConnectorChecklistChip(label, done));
    return row;
  };
  auto* acceptance = new widgets::FormPanel(
      QStringLiteral("交付复核结果摘要"),
      QStringLiteral("按真实落盘结果检查导出目录、索引文件、最近文件、文件字段和正文长度，作为本地 Connector 可交付的正式复核证据。"));
  // The count comes from the acceptance summary and the 9 is written into the text, so neither
  // follows the chip list below. Adding or dropping a check means changing the summary, this text
  // and the list together.
  auto* passed = new widgets::Badge(QStringLiteral("%1 / 9 已通过").arg(a.readyCount()),
                                    a.ready() ? AppColors::readyGreen : AppColors::warningAmber);
  // Two badges of the same class are on the page; the object names tell them apart.
  passed->setObjectName(QStringLiteral("acceptanceBadge"));
  acceptance->addChild(passed);
  acceptance->addChild(chips({{QStringLiteral("导出目录存在"), a.exportDirectoryExists},
                              {QStringLiteral("索引文件可读"), f.indexEvidence},
                              {QStringLiteral("内容证据已形成"), a.hasContentExport},
                              {QStringLiteral("线索证据已形成"), a.hasLeadExport},
                              {QStringLiteral("SOP 证据已形成"), a.hasPlaybookRunExport},
                              {QStringLiteral("报告证据已形成"), a.hasDeliveryReport},
                              {QStringLiteral("最近文件存在"), a.latestFileExists},
                              {a.requiredFieldsLabel(), a.latestFileHasRequiredFields},
                              {a.minimumBodyLabel(), a.latestFileHasMinimumBody()}}));
  // The line and character counts describe the newest file, so they are shown only when that file
  // exists; otherwise zeros could pass for a measured result.
  if (a.latestFileExists) {
    acceptance->addChild(text(QStringLiteral("最近") + a.latestExportTypeLabel() +
                              QStringLiteral("文件：%1 行 · %2 字符").arg(a.latestFileLineCount).arg(a.latestFileCharacterCount)));
  }
  add(acceptance);

  // 5. The checklist out of 8 and its next step.
  auto* checklist = new widgets::FormPanel(QStringLiteral("交付复核检查项"),
                                           QStringLiteral("先确认交付目录、索引证据和回查记录三项是否齐备，再进入逐条文件回查与交付复核。"));
  // The colour follows readyForDelivery and not the number, so the rule for being ready stays in
  // connectorFlags alone.
  auto* ready = new widgets::Badge(QStringLiteral("%1 / 8 已就绪").arg(f.checklistDone),
                                   f.readyForDelivery ? AppColors::readyGreen : AppColors::warningAmber);
  ready->setObjectName(QStringLiteral("checklistBadge"));
  checklist->addChild(ready);
  // Seven of these eight items are also among the nine acceptance checks. The difference is that
  // this list asks whether the directory was resolved, while the other asks whether the directory
  // and the newest file exist.
  checklist->addChild(chips({{QStringLiteral("交付目录已解析"), f.directoryResolved},
                             {QStringLiteral("索引证据已形成"), f.indexEvidence},
                             {QStringLiteral("内容证据已形成"), a.hasContentExport},
                             {QStringLiteral("线索证据已形成"), a.hasLeadExport},
                             {QStringLiteral("SOP 证据已形成"), a.hasPlaybookRunExport},
                             {QStringLiteral("报告证据已形成"), a.hasDeliveryReport},
                             {a.requiredFieldsLabel(), a.latestFileHasRequiredFields},
                             {a.minimumBodyLabel(), a.latestFileHasMinimumBody()}}));
  if (!f.readyForDelivery) {
    checklist->addChild(text(status.subtitle));
    // The label doubles as the key for the route: gapActionRoute is given this same text. A
    // reworded label therefore has to be changed in both functions of the page logic, or the
    // button leads elsewhere.
    const QString label = gapActionLabel(f);
    auto* gap = new widgets::ZoOutlineButton(label, QStringLiteral("arrow_forward"));
    gap->setObjectName(QStringLiteral("connectorGapAction"));
    gap->setOnPressed(goTo(gapActionRoute(label)));
    checklist->addChild(gap);
  }
  add(checklist);

  // 6. The folder and where it comes from.
  widgets::ConnectorInfoCard::Params folder{
      .title = QStringLiteral("当前导出目录"),
      .body = d.directory.isEmpty() ? QStringLiteral("还没有稳定解析到导出目录，建议先去设置页核对 sandbox.workspace_dir。") : d.directory,
      .icon = QStringLiteral("folder_open"),
      .color = f.directoryResolved ? AppColors::primaryBlue : AppColors::warningAmber,
      .statusLabel = f.directoryResolved ? QStringLiteral("交付目录已解析") : QStringLiteral("待核对交付目录")};
  // This card has its settings button from the start. The folder card gets one only when a
  // directory is known, so without a directory this is the button of the pair that leads to the
  // settings page.
  widgets::ConnectorInfoCard::Params source{
      .title = QStringLiteral("目录来源"),
      .body = QStringLiteral("内容资产导出与本地交付复核都会复用设置页中的 sandbox.workspace_dir，并写入 "
                             "sandbox.workspace_dir\\connector_exports\\content_assets。目录一旦稳定，就能作为后续交付复核与二次交接的统一根路径。"),
      .icon = QStringLiteral("settings"),
      .color = AppColors::accentViolet,
      .statusLabel = QStringLiteral("统一目录配置"),
      .primary = {QStringLiteral("去核对设置来源"), goTo(QStringLiteral("/settings")), QStringLiteral("settings")}};
  // Opening or copying needs a path, so these buttons are added only when there is one.
  if (!d.directory.isEmpty()) {
    folder.primary = {QStringLiteral("打开目录"), openDir(d.directory), QStringLiteral("folder_open")};
    folder.secondary = {QStringLiteral("去核对设置来源"), goTo(QStringLiteral("/settings")), QStringLiteral("settings")};
    folder.tertiary = {QStringLiteral("复制目录"), copy(d.directory, QStringLiteral("导出目录")), {}};
    source.secondary = {QStringLiteral("打开交付目录"), openDir(d.directory), QStringLiteral("folder_open")};
    source.tertiary = {QStringLiteral("复制交付目录"), copy(d.directory, QStringLiteral("导出目录")), {}};
  }
  add(pair(new widgets::ConnectorInfoCard(folder), new widgets::ConnectorInfoCard(source)));

  // 7. The newest exports and reports.
  widgets::ConnectorInfoCard::Params recent{.title = QStringLiteral("最近导出"), .icon = QStringLiteral("history"),
                                            .color = AppColors::readyGreen};
  if (newest) {
    recent.statusLabel = QStringLiteral("回查证据已形成");
    // The number is capped at 5 to match the rows listed further down: with 12 exports the text
    // says 5 and five rows follow, with 3 it says 3.
    recent.body = QStringLiteral("最近 %1 条导出记录已同步到本地索引，可用于交付复核、目录回查与后续复用。")
                      .arg(std::min<size_t>(d.exports.size(), 5));
    newestActions(recent);
  } else {
    recent.statusLabel = QStringLiteral("待形成首条证据");
    recent.body = QStringLiteral("还没有形成首条交付证据，先去内容资产页执行第一次导出，把目录、索引和记录串起来。");
  }
  widgets::ConnectorInfoCard::Params reports{.title = QStringLiteral("交付报告导出"), .icon = QStringLiteral("article")};
  if (newestReport) {
    reports.color = AppColors::primaryBlue;
    reports.statusLabel = QStringLiteral("报告证据已形成");
    reports.body = QStringLiteral("最近 %1 份交付报告已落盘，可直接打开、复制路径或作为客户交接材料继续使用。")
                       .arg(std::min<size_t>(d.reports.size(), 5));
    reports.primary = {QStringLiteral("打开最近报告"), openFile(newestReport->filePath), QStringLiteral("article")};
    reports.secondary = {QStringLiteral("打开报告目录"), openDir(ConnectorExportService::parentDirectory(newestReport->filePath)),
                         QStringLiteral("folder_open")};
    // The hand-over text is made now and kept in the closure, so a click copies what the page was
    // built from.
    reports.tertiary = {QStringLiteral("复制交接信息"), copy(newestReport->handoffText(), QStringLiteral("客户交接信息")), {}};
  } else {
    reports.color = AppColors::warningAmber;
    reports.statusLabel = QStringLiteral("待导出报告");
    reports.body = QStringLiteral("还没有导出客户交付报告。完成业务、SOP、模型和 Connector 复核后，可在交付报表页导出 Markdown 报告。");
    reports.primary = {QStringLiteral("去导出报告"), goTo(QStringLiteral("/delivery-report")), QStringLiteral("article")};
  }
  add(pair(new widgets::ConnectorInfoCard(recent), new widgets::ConnectorInfoCard(reports)));

  // 8. The rows.
  auto* records = new widgets::FormPanel(
      QStringLiteral("最近导出记录"),
      QStringLiteral("每一条最近导出记录都会同步写入本地 exports_index.json。只要记录、索引和目录三者一致，就可以把它视为可回放的交付复核证据，用于后续复核、二次交接和问题回查。"));
  auto* links = new QWidget;
  auto* linkRow = new QHBoxLayout(links);
  linkRow->setContentsMargins(0, 0, 0, 0);
  // The pairs live only as long as this loop, but goTo copies the route into its closure, so the
  // buttons do not refer back to them.
  for (const auto& [label, to] : {std::pair{QStringLiteral("去核对导出目录"), QStringLiteral("/settings")},
                                  std::pair{QStringLiteral("去生成内容"), QStringLiteral("/content-assets")},
                                  std::pair{QStringLiteral("去导出报告"), QStringLiteral("/delivery-report")}}) {
    auto* b = new QPushButton(label);
    b->setProperty("variant", QStringLiteral("text"));
    // With this as the context object the connection ends when either the button or the screen is
    // destroyed, so the closure's pointer to the screen cannot outlive it.
    connect(b, &QPushButton::clicked, this, goTo(to));
    linkRow->addWidget(b);
  }
  linkRow->addStretch(1);
  records->addChild(links);
  // Builds one card for an export or a report; the flag picks the wording, the colour, the extra
  // lines and the fourth button. The record is only read here, and what the buttons need is copied
  // out of it.
  auto row = [&](const ConnectorExportRecord& r, bool report) {
    auto* card = new QFrame;
    card->setProperty("card", true);
    card->setObjectName(report ? QStringLiteral("reportRow") : QStringLiteral("exportRow"));
    auto* col = new QVBoxLayout(card);
    const QString date = core::formatDate(r.exportedAt);
    const QString parent = ConnectorExportService::parentDirectory(r.filePath);
    col->addWidget(widgets::plainLabel(r.assetTitle, core::AppTheme::dark().text.titleMedium, AppColors::primaryText));
    col->addWidget(new widgets::Badge(r.displayType() + QStringLiteral(" · ") + date,
                                      report ? AppColors::primaryBlue : AppColors::readyGreen));
    QStringList lines{QStringLiteral("类型：") + r.displayType(), QStringLiteral("文件名：") + r.fileName};
    if (report) {
      // A report's optional lines are skipped when empty, so the joined text has no blank lines in
      // it.
      for (const QString& extra : {r.deliveryMetaSummary(), r.deliveryScopeLine(), r.acceptanceNotesLine()})
        if (!extra.isEmpty()) lines << extra;
      lines << QStringLiteral("导出时间：") + date << QStringLiteral("报告路径：") + r.filePath
            << QStringLiteral("所在目录：") + orNoFolder(parent)
            << QStringLiteral("索引状态：已写入 delivery_reports_index.json，可作为客户交付报告证据");
    } else {
      lines << QStringLiteral("导出时间：") + date << QStringLiteral("导出路径：") + r.filePath
            << QStringLiteral("所在目录：") + orNoFolder(parent)
            << QStringLiteral("索引状态：已写入 exports_index.json，可作为交付回查证据")
            << (r.exportType == QStringLiteral("lead")
                    ? QStringLiteral("线索复核：已写入来源内容、联系方式/上下文、跟进备注、下次跟进和导出时间字段")
                    : QStringLiteral("内容复核：已写入标题、正文和导出时间字段，Connector 摘要会继续检查正文长度"))
            << QStringLiteral("资产 ID：") + r.assetId;
    }
    col->addWidget(text(lines.join(u'\n')));
    auto* buttons = new QHBoxLayout;
    // Each entry is the label, the action and whether the button is enabled. If the file path has
    // no parent folder, an export loses both folder buttons. A report loses only the second one,
    // since its fourth button copies the hand-over text and needs no folder.
    const std::tuple<QString, std::function<void()>, bool> defs[] = {
        {report ? QStringLiteral("打开报告") : QStringLiteral("打开文件"), openFile(r.filePath), true},
        {report ? QStringLiteral("打开目录") : QStringLiteral("打开所在目录"), openDir(parent), !parent.isEmpty()},
        {report ? QStringLiteral("复制报告路径") : QStringLiteral("复制文件路径"),
         copy(r.filePath, report ? QStringLiteral("交付报告路径") : QStringLiteral("导出文件路径")), true},
        {report ? QStringLiteral("复制交接信息") : QStringLiteral("复制所在目录"),
         report ? copy(r.handoffText(), QStringLiteral("客户交接信息")) : copy(parent, QStringLiteral("导出目录路径")),
         report || !parent.isEmpty()}};
    for (const auto& [label, run, enabled] : defs) {
      auto* b = new QPushButton(label);
      b->setProperty("variant", QStringLiteral("text"));
      // A button without a usable path is disabled rather than left out, so the buttons stay in
      // the same places from row to row.
      b->setEnabled(enabled);
      connect(b, &QPushButton::clicked, this, run);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // The buttons were added to a layout that had no widget yet; they get the card as their parent
    // here.
    col->addLayout(buttons);
    return card;
  };
  if (d.exports.empty()) {
    // Reuses a list page purely for its empty view: its content is a blank widget, and the state
    // is set to empty once below. It is separate from list_ and takes no part in loading.
    auto* empty = new widgets::ListPage(new QWidget, {.title = QStringLiteral("还没有形成首条交付证据"),
                                                      .message = QStringLiteral("先去内容资产页完成第一次本地导出，让导出目录、exports_index.json 和最近记录同时落盘，后面才能把这条链路当成可复核的交付依据。"),
                                                      .actionLabel = QStringLiteral("去做首次导出"),
                                                      .onAction = goTo(QStringLiteral("/content-assets"))});
    empty->setObjectName(QStringLiteral("connectorRecordsEmpty"));
    empty->showState(core::ListPhase::empty);
    empty->setMinimumHeight(260);
    records->addChild(empty);
  } else {
    // The records are sorted newest first, so the first five are the latest. The bound is the
    // smaller of the two numbers, so a shorter list is not read past its end.
    for (size_t i = 0; i < std::min<size_t>(d.exports.size(), 5); ++i) records->addChild(row(d.exports[i], false));
  }
  // Without reports the subheading is left out too, since it would stand above nothing.
  if (!d.reports.empty()) {
    records->addChild(widgets::plainLabel(QStringLiteral("最近交付报告"), core::AppTheme::dark().text.titleMedium,
                                          AppColors::primaryText));
    for (size_t i = 0; i < std::min<size_t>(d.reports.size(), 5); ++i) records->addChild(row(d.reports[i], true));
  }
  add(records);
  // Takes up the spare height when the window is taller than the sections, so they are not pulled
  // apart. It has to be added last; the next rebuild removes it along with the rest.
  column_->addStretch(1);
}

}  // namespace orbilune::app::screens
