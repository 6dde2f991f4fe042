/*
 * Shows the delivery report page as a scrolled column of cards and carries out its buttons'
 * actions. The page is not updated piece by piece: when the controller reports a change, render()
 * builds a new widget tree from the state and swaps it into the scroll area. Buttons call back
 * into the screen, which navigates through the callback it was given, uses the clipboard or the
 * desktop shell, or asks the controller to reload or export. An export runs from startExport()
 * through the dialog to the controller, whose signals end in a snack bar. Handlers must therefore
 * own copies of their data, as the state they were built from gets replaced.
 */
#include "app/screens/delivery_report_screen.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/format_date.h"
#include "app/platform/desktop_shell.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/centred_spinner.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;
using widgets::Wrap;

// The page's text helper. It wraps by default, since many of the strings are sentences or paths
// that would otherwise widen their card.
QLabel* text(const QString& t, int size = 13, const QColor& colour = AppColors::secondaryText, int weight = 400) {
  return widgets::plainLabel(t, core::appFont(size, weight), colour, Wrap::Yes);
}

QLabel* heading(const QString& t) { return text(t, 16, AppColors::primaryText, 600); }

struct Card {
  QFrame* frame;
  QVBoxLayout* column;
};

// Returns the frame together with its layout, so callers fill the column and then place the frame.
// The frame has no parent yet; the layout it is added to takes it over.
Card card() {
  auto* frame = new QFrame;
  frame->setProperty("card", true);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);
  return {frame, column};
}

// A heading with its badge beside it.
QWidget* headed(const QString& title, const QString& badge, const QColor& colour) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(heading(title));
  h->addWidget(new widgets::Badge(badge, colour));
  h->addStretch(1);
  return row;
}

// A green check when it holds, an amber open mark when not, and the text.
QWidget* mark(bool done, const QString& label, bool bold = false) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  // Aligned to the top so that the icon stays beside the first line when the label wraps.
  h->addWidget(widgets::iconLabel(done ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
                                  done ? AppColors::readyGreen : AppColors::warningAmber, 16),
               0, Qt::AlignTop);
  h->addWidget(text(label, 13, AppColors::primaryText, bold ? 600 : 400), 1);
  return row;
}

QPushButton* textButton(const QString& label, std::function<void()> onPressed) {
  auto* b = new QPushButton(label);
  b->setProperty("variant", "text");
  b->setCursor(Qt::PointingHandCursor);
  // The button is also the connection's context object, so the handler goes away with it when the
  // page is rebuilt.
  QObject::connect(b, &QPushButton::clicked, b, [onPressed = std::move(onPressed)] { onPressed(); });
  return b;
}

widgets::ZoOutlineButton* outlined(const QString& label, const QString& icon, std::function<void()> onPressed) {
  auto* b = new widgets::ZoOutlineButton(label, icon);
  b->setOnPressed(std::move(onPressed));
  return b;
}

// Widgets side by side with equal shares.
QWidget* row(const std::vector<QWidget*>& items) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(16);
  // An equal stretch for each item divides the width evenly, whatever the number of items.
  for (QWidget* item : items) h->addWidget(item, 1);
  return w;
}

QWidget* scoreCard(const DeliveryReportSnapshot& s) {
  Card c = card();
  c.column->addWidget(text(QStringLiteral("交付域完成度")));
  c.column->addWidget(text(QString::number(s.readyCount()) + QStringLiteral(" / 4"), 32, s.overallColor(), 700));
  auto* bar = new QProgressBar;
  // The range matches the four delivery domains: with three of them ready the label reads "3 / 4"
  // and the bar is three quarters full.
  bar->setRange(0, 4);
  bar->setValue(s.readyCount());
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  // The bar shows no text of its own, so this name is what assistive tools have to announce it by.
  bar->setAccessibleName(QStringLiteral("交付域完成度"));
  // The radius is half the fixed height of 8, which gives the bar round ends. The chunk takes the
  // same colour as the figure above it.
  bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:4px;}"
                                    "QProgressBar::chunk{background:%2;border-radius:4px;}")
                         .arg(AppColors::border.name(), s.overallColor().name()));
  c.column->addWidget(bar);
  c.column->addStretch(1);
  c.frame->setMinimumWidth(220);
  return c.frame;
}

QWidget* metricCard(const QString& label, const QString& value, const QString& caption, const QString& icon,
                    const QColor& accent) {
  Card c = card();
  c.column->addWidget(widgets::iconLabel(icon, accent, 22));
  c.column->addWidget(text(label));
  c.column->addWidget(text(value, 26, AppColors::primaryText, 700));
  c.column->addWidget(text(caption, 12, accent));
  c.frame->setMinimumWidth(200);
  return c.frame;
}

QWidget* sectionCard(const QString& title, const QString& badge, const QColor& badgeColour, const QString& description,
                     const std::vector<DeliveryCheck>& checks, const QString& actionLabel, std::function<void()> action) {
  Card c = card();
  c.column->addWidget(headed(title, badge, badgeColour));
  c.column->addWidget(text(description));
  auto* marks = new QWidget;
  auto* flow = new widgets::FlowLayout(marks);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const DeliveryCheck& check : checks) flow->addWidget(mark(check.passed, check.label));
  c.column->addWidget(marks);
  // Takes up the spare height, so the action buttons of cards standing side by side line up at the
  // bottom even when their texts differ in length.
  c.column->addStretch(1);
  c.column->addWidget(outlined(actionLabel, QStringLiteral("arrow_forward"), std::move(action)), 0, Qt::AlignLeft);
  return c.frame;
}

QWidget* detailColumn(const QString& title, const QStringList& lines) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  v->addWidget(text(title, 13, AppColors::primaryText, 600));
  // An empty list gets a placeholder line, so the column does not look broken under its title.
  if (lines.isEmpty()) v->addWidget(text(QStringLiteral("暂无样本"), 12, AppColors::mutedText));
  for (const QString& line : lines) v->addWidget(text(line, 12));
  // Keeps the lines at the top when a neighbouring column is longer.
  v->addStretch(1);
  return w;
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

DeliveryReportScreen::DeliveryReportScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(providers.read(providers::saasServiceProvider), providers.read(providers::localConfigServiceProvider),
                  providers.read(providers::clockProvider), this),
      go_(std::move(go)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll_);
  // The slots are connected before load() runs, so no change it makes can be missed.
  connect(&controller_, &core::Notifier::changed, this, &DeliveryReportScreen::render);
  connect(&controller_, &DeliveryReportController::exported, this, [this](const QString& path) {
    // The host is looked up when the export ends, not stored; without one the message is dropped,
    // while the state has already been updated by the controller.
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
    if (!host) return;
    host->show({.text = QStringLiteral("报告已导出到：") + path,
                .kind = widgets::SnackKind::success,
                .actionLabel = QStringLiteral("打开"),
                .onAction = [this, path] { openFile(path); },
                .duration = std::nullopt});
  });
  connect(&controller_, &DeliveryReportController::exportFailed, this,
          [this](const QString& t) { widgets::showSnackBar(this, t, widgets::SnackKind::error); });
  controller_.load();
  // The initial state already has loading set, so this first build does not rely on load() having
  // announced a change; it puts the spinner on screen.
  render();
}

DeliveryReportExportDialog* DeliveryReportScreen::startExport(const std::optional<DeliveryReportExportDraft>& initial) {
  // Many buttons lead here, some of which stay enabled during an export, so the check sits in this
  // one place. It returns null when an export is running or there is nothing to report on.
  if (controller_.state().exporting || !controller_.state().snapshot) return nullptr;
  auto* dialog = new DeliveryReportExportDialog(controller_.dialogDraft(initial), this);
  // The dialog deletes itself once closed, so the returned pointer must not be kept beyond that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The draft is read at the moment of acceptance. exportWith() checks the state again, because it
  // may have changed while the dialog was open.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { controller_.exportWith(dialog->draft()); });
  // open() returns at once and does not wait for an answer, which is why the export hangs on the
  // accepted signal.
  dialog->open();
  return dialog;
}

void DeliveryReportScreen::copyReport() {
  if (!controller_.state().snapshot) return;
  // Copies the report body alone; the metadata block is added only when a file is written.
  copy(controller_.state().snapshot->exportText(), QStringLiteral("交付报告已复制"));
}

void DeliveryReportScreen::copy(const QString& t, const QString& snack) {
  QGuiApplication::clipboard()->setText(t);
  widgets::showSnackBar(this, snack, widgets::SnackKind::success);
}

void DeliveryReportScreen::openFile(const QString& path) {
  // Callers pass an empty path when there is no export, so a blank one is ignored here instead of
  // at each button. The file is shown in its folder, not opened in a program.
  if (path.trimmed().isEmpty()) return;
  providers_.read(providers::desktopShellProvider).showInFolder(path);
}

void DeliveryReportScreen::openFolderOf(const QString& path) {
  if (path.trimmed().isEmpty()) return;
  // Opens the parent folder: for "/a/b/report.md" the shell gets "/a/b". The blank check matters
  // because an empty path would otherwise resolve to the current directory.
  providers_.read(providers::desktopShellProvider).openPath(QFileInfo(path).path());
}

void DeliveryReportScreen::render() {
  const DeliveryReportState& s = controller_.state();
  QWidget* next = nullptr;
  // The order of the tests decides what is seen. Loading comes first, so a reload hides the old
  // report behind the spinner; the error comes before the snapshot, as a failed reload leaves the
  // earlier snapshot in the state.
  if (s.loading) {
    next = centredSpinner(48);
  } else if (s.error) {
    next = new QWidget;
    next->setObjectName(QStringLiteral("deliveryReportError"));
    auto* v = new QVBoxLayout(next);
    v->addStretch(1);
    QLabel* message = text(*s.error, 14, AppColors::errorRed);
    message->setAlignment(Qt::AlignCenter);
    v->addWidget(message);
    v->addWidget(outlined(QStringLiteral("重新加载"), QStringLiteral("refresh"), [this] { controller_.load(); }), 0,
                 Qt::AlignCenter);
    v->addStretch(1);
  } else if (s.snapshot) {
    next = buildReport(s);
  } else {
    // Neither loading, failed nor loaded: an empty widget keeps the swap below free of a null
    // case.
    next = new QWidget;
  }
  // Read before the swap, since a newly set widget starts at the top. Starting and ending an
  // export both rebuild the page, and the reader should stay where they were.
  const int scrolled = scroll_->verticalScrollBar()->value();
  // Taking the old page out first matters: setWidget() would delete it on the spot, and this call
  // may come from a click on one of that page's own buttons. deleteLater() lets the handler finish
  // first.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(next);
  scroll_->verticalScrollBar()->setValue(scrolled);
  // Reported once the first load has ended, whether it gave a report or an error, so a failing
  // service does not leave the page counted as still loading.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

QWidget* DeliveryReportScreen::buildReport(const DeliveryReportState& state) {
  // The snapshot must be present; render() calls this only after testing it.
  const DeliveryReportSnapshot& s = *state.snapshot;
  const bool exporting = state.exporting;
  const std::optional<DeliveryReportExport>& latest = state.latestExport;
  // Builds a click handler for a route. The route is copied into the handler, as the task it comes
  // from does not outlive this function.
  auto go = [this](const QString& to) { return [this, to] { go_(to); }; };
  auto exportNew = [this] { startExport(); };
  // The path is copied, not read from the state on click. Without an export it is empty, which
  // openFile() and openFolderOf() ignore.
  auto openLatest = [this, path = latest ? latest->filePath : QString()] { openFile(path); };
  auto openLatestFolder = [this, path = latest ? latest->filePath : QString()] { openFolderOf(path); };
  // The first card and the hand-over card both turn on this value: a task means its action is
  // offered, none means the export is.
  const std::optional<DeliveryTask> blocking = s.nextBlockingTask();

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("deliveryReport"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  // The next action.
  {
    widgets::ConnectorInfoCard::Params p;
    p.title = QStringLiteral("当前优先动作");
    p.body = blocking ? QStringLiteral("下一步优先处理“") + blocking->title + QStringLiteral("”：") + blocking->description
                      : QStringLiteral("四个交付域均已就位。现在优先导出正式交付报告，并附上 Connector 本地证据进入客户交接复核。");
    p.icon = blocking ? QStringLiteral("track_changes") : QStringLiteral("verified");
    p.color = blocking ? AppColors::primaryBlue : AppColors::readyGreen;
    p.statusLabel = blocking ? QStringLiteral("待补关键缺口") : QStringLiteral("可进入客户交付");
    // An open task takes precedence over the export. With no task but an export running, the
    // primary action stays unset, so the card offers no second export.
    if (blocking) {
      p.primary = {blocking->actionLabel, go(blocking->route), QStringLiteral("arrow_forward")};
    } else if (!exporting) {
      p.primary = {QStringLiteral("导出交付报告"), exportNew, QStringLiteral("download")};
    }
    // With a report at hand the second action opens it; before the first export it leads to the
    // connector page instead.
    p.secondary = latest ? widgets::CardAction{QStringLiteral("打开最近报告"), openLatest, QStringLiteral("open_in_new")}
                         : widgets::CardAction{QStringLiteral("查看 Connector"), go(QStringLiteral("/connector")),
                                               QStringLiteral("usb")};
    p.tertiary = {QStringLiteral("查看交付清单"), go(QStringLiteral("/delivery-report")), QStringLiteral("checklist")};
    auto* primary = new widgets::ConnectorInfoCard(std::move(p));
    primary->setObjectName(QStringLiteral("primaryActionCard"));
    column->addWidget(primary);
  }

  // The verdict and the score.
  {
    auto* hero = new widgets::SummaryHeroCard(QStringLiteral("客户交付复核"), s.overallLabel(), s.overallDescription(),
                                              s.overallColor());
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    // The verdict takes the spare width, while the score card keeps to its own size of at least
    // 220.
    h->addWidget(hero, 1);
    QWidget* score = scoreCard(s);
    score->setObjectName(QStringLiteral("scoreCard"));
    h->addWidget(score);
    column->addWidget(w);
  }

  // The latest export's metadata.
  if (latest) {
    Card c = card();
    c.frame->setObjectName(QStringLiteral("reportMetadataCard"));
    c.column->addWidget(headed(QStringLiteral("当前报告元数据"), QStringLiteral("最近导出"), AppColors::primaryBlue));
    c.column->addWidget(
        text(QStringLiteral("把最近一次交付报告的客户、周期、负责人和复核口径集中展示，便于继续导出新版本或直接交接。")));
    // The lines are gathered first so that blank values leave no bare prefix behind. Time, file
    // name and path are added in any case, between the two groups of optional values.
    QStringList lines;
    auto add = [&lines](const QString& prefix, const QString& value) {
      if (!value.trimmed().isEmpty()) lines << prefix + value.trimmed();
    };
    const DeliveryReportExportDraft& d = latest->draft;
    add(QStringLiteral("客户名称："), d.clientName);
    add(QStringLiteral("交付周期："), d.deliveryPeriod);
    add(QStringLiteral("交付负责人："), d.ownerName);
    lines << QStringLiteral("导出时间：") + core::formatDate(latest->exportedAt)
          << QStringLiteral("报告文件：") + fileNameOf(latest->filePath)
          << QStringLiteral("报告路径：") + latest->filePath;
    add(QStringLiteral("交付范围："), d.deliveryScope);
    add(QStringLiteral("复核说明："), d.acceptanceNotes);
    c.column->addWidget(text(lines.join(QLatin1Char('\n')), 13, AppColors::primaryText));
    auto* buttons = new QWidget;
    auto* flow = new widgets::FlowLayout(buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    // The draft is captured by value although d is a reference, so the button still holds this
    // metadata after the state has moved on. It goes to startExport() as the initial draft and
    // takes precedence over the latest export's.
    flow->addWidget(outlined(QStringLiteral("复用这份元数据"), QStringLiteral("history"),
                             [this, d] { startExport(d); }));
    flow->addWidget(outlined(QStringLiteral("打开报告"), QStringLiteral("open_in_new"), openLatest));
    flow->addWidget(outlined(QStringLiteral("打开目录"), QStringLiteral("folder_open"), openLatestFolder));
    c.column->addWidget(buttons);
    column->addWidget(c.frame);
  }

  // Four counts.
  {
    auto* metrics = new QWidget;
    auto* flow = new widgets::FlowLayout(metrics);
    flow->setContentsMargins(0, 0, 0, 0);
    // A count below one swaps the caption for a hint on what to create first; the card's colour
    // stays the same.
    flow->addWidget(metricCard(QStringLiteral("品牌资产"), QString::number(s.brandCount),
                               s.brandCount < 1 ? QStringLiteral("待创建首个客户品牌") : QStringLiteral("已建立客户品牌底座"),
                               QStringLiteral("storefront"), AppColors::primaryBlue));
    flow->addWidget(metricCard(QStringLiteral("内容计划"), QString::number(s.contentPlanCount),
                               s.contentPlanCount < 1 ? QStringLiteral("待补内容排期") : QStringLiteral("已沉淀可执行选题"),
                               QStringLiteral("edit_calendar"), AppColors::accentViolet));
    flow->addWidget(metricCard(QStringLiteral("内容资产"), QString::number(s.contentAssetCount),
                               s.contentAssetCount < 1 ? QStringLiteral("待生成首条内容") : QStringLiteral("已有可导出内容"),
                               QStringLiteral("article"), AppColors::readyGreen));
    // This card shows a ratio, unlike the other three: 3 ready leads out of 8 read "3/8". Its
    // colour follows the snapshot's verdict on the leads, not the ratio.
    flow->addWidget(metricCard(QStringLiteral("可交付线索"),
                               QString::number(s.leadReadyCount) + QStringLiteral("/") + QString::number(s.leadTotal),
                               s.leadStatusDescription(), QStringLiteral("people"),
                               s.leadDeliveryReady ? AppColors::readyGreen : AppColors::warningAmber));
    column->addWidget(metrics);
  }

  // The four domain reviews and the hand-over text.
  {
    // The button leads to the first missing step in the order brand, plan, asset, lead. Label and
    // route are chosen in two separate chains, so a change to the order has to be made in both.
    const bool loop = s.businessLoopReady();
    QString loopLabel = QStringLiteral("查看内容资产");
    QString loopRoute = QStringLiteral("/content-assets");
    if (!loop) {
      loopLabel = s.brandCount < 1          ? QStringLiteral("创建品牌")
                  : s.contentPlanCount < 1  ? QStringLiteral("安排内容计划")
                  : s.contentAssetCount < 1 ? QStringLiteral("生成内容资产")
                                            : QStringLiteral("补齐线索跟进");
    }
    // The content asset route is the default for two cases: a closed loop and a missing asset.
    // With 1 brand, 2 plans and 0 assets no branch applies and the default stays; with 5 assets
    // but leads not ready the route becomes "/leads".
    if (s.brandCount == 0) {
      loopRoute = QStringLiteral("/brands");
    } else if (s.contentPlanCount == 0) {
      loopRoute = QStringLiteral("/content-plans");
    } else if (s.contentAssetCount != 0 && !s.leadDeliveryReady) {
      loopRoute = QStringLiteral("/leads");
    }
    // The four marks repeat the conditions behind the label and route above, so the card shows
    // which step the button is aimed at.
    QWidget* business = sectionCard(
        QStringLiteral("业务闭环复核"), loop ? QStringLiteral("已达标") : QStringLiteral("待补齐"),
        loop ? AppColors::readyGreen : AppColors::warningAmber,
        QStringLiteral("从品牌定位、内容计划、内容资产到线索跟进，检查客户能否看到一条可复用的经营闭环。"),
        {{QStringLiteral("品牌底座"), s.brandCount >= 1},
         {QStringLiteral("内容计划"), s.contentPlanCount >= 1},
         {QStringLiteral("内容资产"), s.contentAssetCount >= 1},
         {QStringLiteral("线索跟进"), s.leadDeliveryReady}},
        loopLabel, go(loopRoute));
    business->setObjectName(QStringLiteral("businessLoopCard"));
    // The badge comes from playbookReady(), while the marks show single facts from the snapshot:
    // some SOP, some scenario and at least one completed run.
    QWidget* sop = sectionCard(
        QStringLiteral("运营 SOP 复核"), s.playbookReady() ? QStringLiteral("已执行") : QStringLiteral("待验证"),
        s.playbookReady() ? AppColors::readyGreen : AppColors::warningAmber, s.playbookDescription(),
        {{QStringLiteral("已有 SOP"), !s.playbookLines.isEmpty()},
         {QStringLiteral("适用场景"), !s.playbookScenarios.isEmpty()},
         {QStringLiteral("完成执行"), s.completedRunCount > 0}},
        s.playbookReady() ? QStringLiteral("继续执行 SOP") : QStringLiteral("去验证 SOP"), go(QStringLiteral("/playbooks")));
    column->addWidget(row({business, sop}));

    // The label of the last mark comes from the snapshot along with its flag, so its wording can
    // differ from report to report; the other four are fixed.
    QWidget* evidence = sectionCard(
        QStringLiteral("本地交付证据"), s.connectorReady() ? QStringLiteral("可回查") : QStringLiteral("待复核"),
        s.connectorReady() ? AppColors::readyGreen : AppColors::warningAmber, s.connectorDescription(),
        {{QStringLiteral("导出目录"), s.hasExportDirectory},
         {QStringLiteral("索引文件"), s.indexReadable},
         {QStringLiteral("最近导出"), s.hasRecentExports},
         {QStringLiteral("字段完整"), s.requiredFieldsReady},
         {s.connectorQualityLabel(), s.qualityReady}},
        QStringLiteral("查看 Connector"), go(QStringLiteral("/connector")));
    // The marks test just that a value is present. The key's mark uses a flag, so the key itself
    // does not reach the page.
    QWidget* model = sectionCard(
        QStringLiteral("模型中台与套餐"), s.modelReady() ? QStringLiteral("可使用") : QStringLiteral("待配置"),
        s.modelReady() ? AppColors::readyGreen : AppColors::warningAmber, s.modelDescription(),
        {{QStringLiteral("套餐有效"), !s.subscriptionPlan.isEmpty()},
         {QStringLiteral("Provider"), !s.modelProvider.isEmpty()},
         {QStringLiteral("Base URL"), !s.modelBaseUrl.isEmpty()},
         {QStringLiteral("默认模型"), !s.defaultModel.isEmpty()},
         {QStringLiteral("API Key"), s.hasApiKey}},
        QStringLiteral("查看订阅与模型"), go(QStringLiteral("/billing")));

    // Put together as plain lines, with empty strings as the gaps between sections. The risks and
    // recommendations are lists that may vary in length, hence the appending instead of one fixed
    // text.
    QStringList body{QStringLiteral("## 客户摘要"), s.customerSummary(), QString(), QStringLiteral("## 风险项")};
    body += s.riskLines();
    body << QString() << QStringLiteral("## 下一步建议");
    body += s.recommendationLines();
    body << QString()
         << (latest ? QStringLiteral("最近报告：") + fileNameOf(latest->filePath) + QStringLiteral(" · ") +
                          core::formatDate(latest->exportedAt)
                    : QStringLiteral("还没有导出交付报告。"));
    widgets::ConnectorInfoCard::Params p;
    p.title = QStringLiteral("客户交接说明");
    p.body = body.join(QLatin1Char('\n'));
    p.icon = QStringLiteral("assignment_turned_in");
    p.color = s.overallColor();
    p.statusLabel = s.overallLabel();
    // Left unset while an export runs, so the card then has no export button.
    if (!exporting) p.primary = {QStringLiteral("导出报告"), exportNew, QStringLiteral("download")};
    // Both remaining actions depend on whether a report exists. With one they open the file and
    // its folder; without one they copy the report text and reload the data, which work before any
    // export.
    p.secondary = latest ? widgets::CardAction{QStringLiteral("打开报告"), openLatest, QStringLiteral("open_in_new")}
                         : widgets::CardAction{QStringLiteral("复制报告"), [this] { copyReport(); },
                                               QStringLiteral("content_copy")};
    p.tertiary = latest ? widgets::CardAction{QStringLiteral("打开目录"), openLatestFolder, QStringLiteral("folder_open")}
                        : widgets::CardAction{QStringLiteral("刷新报表"), [this] { controller_.load(); },
                                              QStringLiteral("refresh")};
    auto* narrative = new widgets::ConnectorInfoCard(std::move(p));
    narrative->setObjectName(QStringLiteral("narrativeCard"));
    column->addWidget(row({evidence, model, narrative}));
  }

  // Hand-over readiness.
  {
    Card c = card();
    c.frame->setObjectName(QStringLiteral("handoffCard"));
    auto* top = new QWidget;
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 0);
    // The icon follows the blocking task, the colour the overall verdict.
    h->addWidget(widgets::iconLabel(blocking ? QStringLiteral("track_changes") : QStringLiteral("verified"),
                                    s.overallColor(), 28));
    h->addWidget(headed(s.handoffReadinessLabel(), s.overallLabel(), s.overallColor()), 1);
    c.column->addWidget(top);
    c.column->addWidget(text(s.handoffReadinessDescription()));
    auto* buttons = new QWidget;
    auto* flow = new widgets::FlowLayout(buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    widgets::ZoButton* filled =
        blocking ? new widgets::ZoButton(blocking->actionLabel) : new widgets::ZoButton(QStringLiteral("去导出最新报告"));
    filled->setIcon(blocking ? QStringLiteral("arrow_forward") : QStringLiteral("check"));
    if (!blocking) filled->setVariant(widgets::ZoButtonVariant::accent);
    // The two handlers are lambdas of different types, so each is wrapped in std::function to give
    // the conditional one type. The route is read only in the branch where a task exists. During
    // an export the button still reaches startExport(), which then does nothing.
    filled->setOnPressed(blocking ? std::function<void()>(go(blocking->route)) : std::function<void()>(exportNew));
    flow->addWidget(filled);
    flow->addWidget(outlined(QStringLiteral("回查 Connector"), QStringLiteral("usb"), go(QStringLiteral("/connector"))));
    flow->addWidget(outlined(QStringLiteral("复核模型中台"), QStringLiteral("hub"), go(QStringLiteral("/billing"))));
    c.column->addWidget(buttons);
    column->addWidget(c.frame);
  }

  // The hand-over checklist.
  {
    Card c = card();
    // Judged by the four domains, not by the items listed below, so the badge agrees with the
    // score card.
    const bool all = s.readyCount() == 4;
    c.column->addWidget(headed(QStringLiteral("客户交接清单"), all ? QStringLiteral("可按报告交接") : QStringLiteral("待补齐"),
                               all ? AppColors::readyGreen : AppColors::warningAmber));
    c.column->addWidget(
        text(QStringLiteral("在客户交接前或内部复核时，用这张清单确认报告里的每个交付域都有可解释、可回查的证据。")));
    for (const DeliveryHandoffChecklistItem& item : s.handoffChecklist()) c.column->addWidget(mark(item.done, item.text));
    column->addWidget(c.frame);
  }

  // The report history.
  {
    Card c = card();
    c.frame->setObjectName(QStringLiteral("reportHistoryCard"));
    const auto& reports = state.reports;
    // The badge counts what is listed, not what is stored: an index of 12 reports reads 最近 5 份.
    // The 5 here must match the limit of the loop below.
    c.column->addWidget(headed(QStringLiteral("交付报告历史"),
                               reports.empty() ? QStringLiteral("待导出")
                                               : QStringLiteral("最近 ") +
                                                     QString::number(std::min<size_t>(reports.size(), 5)) +
                                                     QStringLiteral(" 份"),
                               reports.empty() ? AppColors::warningAmber : AppColors::primaryBlue));
    c.column->addWidget(text(QStringLiteral(
        "最近导出的交付报告会写入 delivery_reports_index.json，便于交付复盘时直接打开文件、复制路径或回看历史版本。")));
    if (reports.empty()) {
      Card empty = card();
      empty.column->addWidget(widgets::iconLabel(QStringLiteral("assignment_turned_in"), AppColors::warningAmber, 28));
      empty.column->addWidget(heading(QStringLiteral("还没有导出过交付报告")));
      empty.column->addWidget(text(QStringLiteral(
          "导出后会同时生成 Markdown 报告和 delivery_reports_index.json 记录，后续可在这里直接回查。")));
      auto* first = new widgets::ZoButton(QStringLiteral("导出首份报告"));
      first->setIcon(QStringLiteral("download"));
      // The first export gets no handler while one is already running.
      first->setOnPressed(exporting ? std::function<void()>() : std::function<void()>(exportNew));
      empty.column->addWidget(first, 0, Qt::AlignLeft);
      c.column->addWidget(empty.frame);
    }
    // The limit is needed although an export trims the list to five, because a load stores the
    // index as it was read, with no cap. The order is kept, newest first.
    for (size_t i = 0; i < reports.size() && i < 5; ++i) {
      const services::ExportIndexRecord& r = reports[i];
      auto* entry = new QWidget;
      auto* h = new QHBoxLayout(entry);
      h->setContentsMargins(0, 6, 0, 6);
      h->addWidget(widgets::iconLabel(QStringLiteral("article"), AppColors::primaryBlue, 20), 0, Qt::AlignTop);
      auto* v = new QVBoxLayout;
      v->setSpacing(3);
      v->addWidget(text(r.fileName, 14, AppColors::primaryText, 600));
      // Records may lack some of the metadata; a line that comes back empty is left out instead of
      // leaving a gap in the entry.
      for (const QString& line : {r.deliveryMetaSummary(), r.deliveryScopeLine(), r.acceptanceNotesLine()}) {
        if (!line.isEmpty()) v->addWidget(text(line, 12));
      }
      // A long path wraps, so the label's height is capped at three lines to keep one entry from
      // pushing the others away.
      QLabel* where = text(core::formatDate(r.exportedAt) + QStringLiteral(" · ") + r.filePath, 12, AppColors::mutedText);
      where->setMaximumHeight(where->fontMetrics().lineSpacing() * 3);
      v->addWidget(where);
      auto* actions = new QWidget;
      auto* flow = new widgets::FlowLayout(actions);
      flow->setContentsMargins(0, 0, 0, 0);
      // The record is a reference into the controller's state, which the next load or export
      // replaces. The handlers below therefore hold their own copies of the path, the draft and
      // the hand-over text.
      const QString path = r.filePath;
      flow->addWidget(textButton(QStringLiteral("打开"), [this, path] { openFile(path); }));
      QPushButton* folder = textButton(QStringLiteral("目录"), [this, path] { openFolderOf(path); });
      // An entry without a path gets a disabled folder button; the open button stays enabled and
      // relies on the check in openFile().
      folder->setEnabled(!path.trimmed().isEmpty());
      flow->addWidget(folder);
      flow->addWidget(textButton(QStringLiteral("复制路径"), [this, path] { copy(path, QStringLiteral("交付报告路径已复制")); }));
      // Turns the old record back into a draft, so the dialog opens with that report's metadata
      // instead of the latest one's.
      const DeliveryReportExportDraft reuse = DeliveryReportExportDraft::of(r);
      flow->addWidget(textButton(QStringLiteral("复用元数据"), [this, reuse] { startExport(reuse); }));
      const QString handoff = r.handoffText();
      flow->addWidget(textButton(QStringLiteral("复制交接"), [this, handoff] { copy(handoff, QStringLiteral("客户交接信息已复制")); }));
      v->addWidget(actions);
      h->addLayout(v, 1);
      c.column->addWidget(entry);
    }
    column->addWidget(c.frame);
  }

  // Sample lines.
  {
    Card c = card();
    c.column->addWidget(heading(QStringLiteral("交付明细样本")));
    c.column->addWidget(text(QStringLiteral(
        "展示最近可用于客户交接复核的品牌、计划、内容和线索样本，让交付报表不只停留在数量统计。")));
    // Two rows, each divided evenly on its own: five narrow columns for the samples, then two wide
    // ones for the longer SOP excerpts and evidence.
    c.column->addWidget(row({detailColumn(QStringLiteral("品牌"), s.brandLines),
                             detailColumn(QStringLiteral("计划"), s.contentPlanLines),
                             detailColumn(QStringLiteral("内容"), s.contentAssetLines),
                             detailColumn(QStringLiteral("线索"), s.leadLines),
                             detailColumn(QStringLiteral("SOP"), s.playbookLines)}));
    c.column->addWidget(row({detailColumn(QStringLiteral("SOP 执行"), s.playbookRunExcerpts),
                             detailColumn(QStringLiteral("Connector SOP 证据"), s.playbookEvidenceLines)}));
    column->addWidget(c.frame);
  }

  // The task list.
  {
    Card c = card();
    const std::vector<DeliveryTask> tasks = s.deliveryTasks();
    // Counted from the same list that is shown below, so figure and marks agree: 5 finished tasks
    // out of 7 read "5 / 7" in amber.
    const auto done = std::count_if(tasks.begin(), tasks.end(), [](const DeliveryTask& t) { return t.done; });
    // The count is signed and the size is not, hence the cast. An empty list would compare equal
    // and show "0 / 0" in green.
    const bool all = done == static_cast<long>(tasks.size());
    c.column->addWidget(headed(QStringLiteral("交付任务清单"),
                               QString::number(done) + QStringLiteral(" / ") + QString::number(tasks.size()),
                               all ? AppColors::readyGreen : AppColors::warningAmber));
    c.column->addWidget(text(QStringLiteral(
        "按“先完成交付任务清单，再修复和扩展”的顺序，把客户交付必须完成的动作聚合到一张清单里。")));
    for (const DeliveryTask& t : tasks) {
      auto* entry = new QWidget;
      auto* h = new QHBoxLayout(entry);
      h->setContentsMargins(0, 4, 0, 4);
      auto* v = new QVBoxLayout;
      v->addWidget(mark(t.done, t.title, true));
      v->addWidget(text(t.description, 12));
      h->addLayout(v, 1);
      // Finished tasks keep their button as well, so the user can go back to a step that is
      // already done.
      h->addWidget(textButton(t.actionLabel, go(t.route)), 0, Qt::AlignVCenter);
      c.column->addWidget(entry);
    }
    column->addWidget(c.frame);
  }
  // Holds the cards together at the top when the window is taller than the report.
  column->addStretch(1);
  return page;
}

}  // namespace orbilune::app::screens
