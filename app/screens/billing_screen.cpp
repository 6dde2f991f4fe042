/*
 * Draws the billing page and the model gateway page from the state of their controllers. Both
 * constructors connect the changed signal to render(), start a load and then draw once by hand.
 * BillingScreen replaces its cards with new ones when it renders a loaded state, and their buttons
 * reload, navigate through go_ or scroll to the cloud card. ModelGatewayScreen builds its four
 * views once and switches between them. Its form lives partly in text fields and partly in
 * provider_, routingMode_ and statusValue_, which hydrate() fills, form() gathers and render()
 * pushes back into the controls.
 */
#include "app/screens/billing_screen.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using core::AppColors;
using core::Json;
using widgets::CardAction;
using widgets::ConnectorInfoCard;
using widgets::plainLabel;
using widgets::Wrap;
using L = BillingLogic;

namespace {

QWidget* pair(QWidget* left, QWidget* right, QWidget* third = nullptr) {
  // The row has no parent yet; it belongs to the page once the caller adds it to a layout. Passing
  // a third widget also raises the column count from 2 to 3.
  auto* row = new QWidget;
  auto* columns = new widgets::ColumnsLayout({{680, third ? 3 : 2}}, row, 16, 16);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->addWidget(left);
  columns->addWidget(right);
  if (third) columns->addWidget(third);
  return row;
}

ConnectorInfoCard* card(const QString& title, const QString& body, const QString& icon, const QColor& color,
                        const QString& badge, CardAction primary, CardAction secondary = {}) {
  return new ConnectorInfoCard({.title = title, .body = body, .icon = icon, .color = color, .statusLabel = badge,
                                .primary = std::move(primary), .secondary = std::move(secondary)});
}

QFrame* panel() {
  auto* f = new QFrame;
  f->setProperty("card", true);
  return f;
}

// The label, used / limit large in the colour, and the bar.
QWidget* usageCard(const QString& label, int64_t used, int64_t limit, const QColor& color) {
  const core::AppTheme theme = core::AppTheme::dark();
  QFrame* f = panel();
  f->setObjectName(QStringLiteral("usageCard"));
  auto* column = new QVBoxLayout(f);
  column->setContentsMargins(20, 18, 20, 18);
  column->addWidget(plainLabel(label, theme.text.bodyMedium, AppColors::secondaryText));
  QLabel* figure = plainLabel(QStringLiteral("%1 / %2").arg(used).arg(limit), core::appFont(26, 700), color);
  figure->setObjectName(QStringLiteral("usageFigure"));
  column->addWidget(figure);
  auto* bar = new QProgressBar;
  // A thousand steps keep the bar finer than whole percents: 37 of 120 is 0.3083, so the value is
  // 308. Use above the limit fills the bar and a limit of 0 leaves it empty, while the figure
  // above still shows the raw numbers.
  bar->setRange(0, 1000);
  bar->setValue(static_cast<int>(L::usageFraction(used, limit) * 1000));
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  bar->setAccessibleName(label);
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                    "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                         .arg(AppColors::border.name(), color.name()));
  column->addWidget(bar);
  // A screen reader gets the label and the numbers together, for example "线索额度 37 / 120".
  f->setAccessibleName(label + QLatin1Char(' ') + figure->text());
  return f;
}

QWidget* statusTile(const QString& label, const QString& value, const QString& icon) {
  auto* tile = new QWidget;
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(widgets::iconLabel(icon, AppColors::secondaryText, 18), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->addWidget(plainLabel(label, core::appFont(12), AppColors::secondaryText));
  QLabel* v = plainLabel(value, core::appFont(14, 600), AppColors::primaryText);
  v->setObjectName(QStringLiteral("statusTileValue"));
  v->setMinimumWidth(40);
  // Ignored keeps a long value, such as a model name, from widening its tile and squeezing the
  // other three; the minimum of 40 keeps it from vanishing. A value cut off this way can still be
  // read in the tooltip.
  v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  v->setToolTip(value);
  column->addWidget(v);
  row->addLayout(column, 1);
  return tile;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  // A plain HLine is drawn in the foreground colour, so the border tone goes in as color, not as
  // background.
  line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
  return line;
}

}  // namespace

// --- billing ---------------------------------------------------------------

BillingScreen::BillingScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), providers_(providers), controller_(providers.read(providers::saasServiceProvider), this), go_(std::move(go)) {
  scroll_ = new QScrollArea;
  // The content follows the width of the viewport, so the rows of cards can adapt to it.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 24);
  column_->setSpacing(16);
  scroll_->setWidget(content);
  list_ = new widgets::ListPage(scroll_, widgets::EmptyListText{});
  scaffold_ = new widgets::EntityPageScaffold({
      .title = QStringLiteral("订阅与额度"),
      .subtitle = QStringLiteral("查看当前套餐、账单周期、工作区模型中台和内容/AI/线索的使用进度。"),
      .actionLabel = QStringLiteral("刷新"),
      .onAction = [this] { controller_.load(); },
      .onRefresh = [this] { controller_.load(); },
      .body = list_,
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold_);
  connect(list_, &widgets::ListPage::reloadRequested, &controller_, &BillingController::load);
  connect(&controller_, &core::Notifier::changed, this, &BillingScreen::render);
  controller_.load();
  // load() leaves a state equal to the initial one, so the first drawing is made here and does not
  // depend on a changed signal.
  render();
}

QList<QPushButton*> BillingScreen::actions(const QString& label) const {
  QList<QPushButton*> out;
  // The search covers the scrolled cards, not the scaffold's header, and matches the button text
  // exactly. The pointers hold until the next render() that rebuilds the cards.
  for (QPushButton* b : scroll_->widget()->findChildren<QPushButton*>()) {
    if (b->text() == label) out << b;
  }
  return out;
}

void BillingScreen::scrollToModelBinding() {
  // No cloud card exists before the first successful load.
  if (!cloud_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The position is measured inside the scrolled content, so it does not depend on how far the
  // page is scrolled and can serve as a scroll bar value. The cap matters for a card near the end:
  // at y 1800 with a maximum of 1500, the slide ends at 1500.
  const int target = std::min(cloud_->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->maximum());
  auto* slide = new QPropertyAnimation(bar, "value", this);
  slide->setDuration(320);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(bar->value());
  slide->setEndValue(target);
  // The animation deletes itself at the end; having the page as parent covers a page closed within
  // the 320 ms.
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void BillingScreen::render() {
  const BillingState& s = controller_.state();
  // load() clears failed, so a retry after an error goes back to the loading phase.
  const core::ListPhase phase = !s.everLoaded && s.loading ? core::ListPhase::loading
                                : s.failed                 ? core::ListPhase::error
                                : s.loading                ? core::ListPhase::loading
                                                           : core::ListPhase::loaded;
  list_->showState(phase, s.error);
  // The cards stay in place during a reload and after a failure. This also protects a refresh
  // button inside a card: its click starts a load, and the render for that loading state returns
  // before the loop below could delete the button in the middle of its own handler.
  if (s.loading || s.failed) {
    // A failed load counts as settled too, so the page is marked as loaded with its error showing.
    if (s.settled) widgets::PageLoad::markLoaded(this);
    return;
  }
  // The trailing stretch is an item without a widget; deleting its null widget does nothing, and
  // taking it out keeps stretches from piling up with each rebuild.
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The loop has just deleted the card this pointed to.
  cloud_ = nullptr;
  const Json& b = s.binding;
  const Json& d = s.dashboard;
  // This also accepts four filled fields, while gatewayReady further down follows the flag alone.
  // The upper cards can therefore be green while the cloud card is amber.
  const bool bound = L::hasModelBinding(b);
  const int ready = L::deliveryReadyCount(b, d);
  const auto next = L::nextAction(b, d);
  // cloud_ is read at the click, not here, so cards made before the cloud card can already carry
  // this action.
  auto scroll = [this] { scrollToModelBinding(); };
  // The inner function holds its own copy of the path, because it runs long after render() has
  // returned.
  auto goTo = [this](const QString& to) { return [this, to] { go_(to); }; };
  // An empty target means the step is on this page, so the button scrolls and does not navigate.
  const CardAction nextStep{next.label, next.target.isEmpty() ? std::function<void()>(scroll) : goTo(next.target),
                            QStringLiteral("arrow_forward")};
  const CardAction bind{QStringLiteral("补齐模型绑定"), scroll, QStringLiteral("tune")};
  const CardAction reload{QStringLiteral("刷新绑定"), [this] { controller_.load(); }, QStringLiteral("refresh")};
  const CardAction report{QStringLiteral("查看交付报表"), goTo(QStringLiteral("/delivery-report")), QStringLiteral("article")};
  const CardAction checkModel{QStringLiteral("核对模型配置"), scroll, QStringLiteral("tune")};

  // 1. The plan.
  const QString plan = L::text(s.subscription, "plan");
  // The name comes from the sign-in state, not from the billing answer; no workspace or an empty
  // name shows "默认工作区".
  const auto& signedIn = providers_.read(providers::authProvider).state().workspace;
  QString workspace = signedIn ? signedIn->name : QString();
  if (workspace.isEmpty()) workspace = QStringLiteral("默认工作区");
  const QString status = L::text(s.subscription, "status");
  const QString cycle = L::text(s.subscription, "billing_cycle");
  // Missing values show as "STARTER", "unknown" and "monthly". The three texts go into one arg()
  // call, which replaces them in a single pass, so a workspace name containing "%1" is not taken
  // for a placeholder.
  column_->addWidget(new widgets::SummaryHeroCard(
      QStringLiteral("当前套餐"), (plan.isEmpty() ? QStringLiteral("starter") : plan).toUpper(),
      QStringLiteral("状态：%1 · 周期：%2 · 工作区：%3")
          .arg(status.isEmpty() ? QStringLiteral("unknown") : status, cycle.isEmpty() ? QStringLiteral("monthly") : cycle,
               workspace),
      AppColors::primaryBlue));
  // 2.
  column_->addWidget(pair(
      card(QStringLiteral("工作区模型核心能力"), L::readinessSubtitle(b), QStringLiteral("hub"),
           bound ? AppColors::readyGreen : AppColors::warningAmber, L::readinessLabel(b), bound ? reload : bind),
      card(QStringLiteral("当前套餐如何参与交付"),
           QStringLiteral("套餐决定内容计划、AI 调用和线索沉淀的额度边界；模型中台决定生成与跟进是否稳定；Connector 决定客户能否拿到可回查的本地交付证据。"),
           QStringLiteral("route"), AppColors::accentViolet, QStringLiteral("套餐 · 模型 · Connector"),
           {QStringLiteral("配置模型中台"), scroll, QStringLiteral("tune")})));
  // 3.
  column_->addWidget(pair(
      card(QStringLiteral("可收费交付价值"), L::deliveryValueDescription(b, ready), QStringLiteral("verified"),
           bound ? AppColors::readyGreen : AppColors::warningAmber, L::deliveryValueLabel(b),
           bound ? CardAction{QStringLiteral("查看本地交付"), goTo(QStringLiteral("/connector")), QStringLiteral("folder_open")} : bind,
           {QStringLiteral("回到总览"), goTo(QStringLiteral("/dashboard")), QStringLiteral("dashboard")}),
      card(QStringLiteral("交付门槛"),
           QStringLiteral("业务闭环、运营 SOP、Connector 证据和模型中台已完成 %1 / 4。这里用于判断当前工作区是否已经可以进入正式交付，而不只是展示套餐和额度。").arg(ready),
           QStringLiteral("fact_check"), ready == 4 ? AppColors::readyGreen : AppColors::warningAmber,
           L::deliveryReadinessLabel(ready), nextStep, report)));
  // 4.
  column_->addWidget(pair(
      card(QStringLiteral("收费价值锚点"), L::chargeableValueSummary(b, d), QStringLiteral("insights"),
           ready == 4 ? AppColors::readyGreen : AppColors::accentViolet, QStringLiteral("交付域 %1 / 4").arg(ready), nextStep),
      card(QStringLiteral("续费/加购表达"), L::upsellValueMessage(ready), QStringLiteral("trending_up"), AppColors::readyGreen,
           ready == 4 ? QStringLiteral("可进入销售复盘") : QStringLiteral("先补齐交付缺口"), report)));
  // 5. Usage.
  column_->addWidget(pair(
      usageCard(QStringLiteral("内容计划额度"), L::count(s.usage, "content_plan"), L::count(s.limits, "content_plan"), AppColors::primaryBlue),
      usageCard(QStringLiteral("AI 调用额度"), L::count(s.usage, "ai_execution"), L::count(s.limits, "ai_execution"), AppColors::accentViolet),
      usageCard(QStringLiteral("线索额度"), L::count(s.usage, "lead"), L::count(s.limits, "lead"), AppColors::readyGreen)));
  // 6.
  column_->addWidget(pair(
      card(QStringLiteral("内容生成链路"),
           QStringLiteral("品牌、内容计划和内容资产会优先走这里的工作区模型配置，决定你的生成质量、交付速度和可复制性，也是这套工作区能力稳定落地的核心入口。"),
           QStringLiteral("auto_awesome"), AppColors::primaryBlue, QStringLiteral("生成入口"),
           {QStringLiteral("去生成内容"), goTo(QStringLiteral("/content-assets")), QStringLiteral("article")}, checkModel),
      card(QStringLiteral("线索跟进链路"),
           QStringLiteral("线索回复、跟进话术和后续多模型路由也会复用同一套工作区绑定，避免客户资产和模型入口散落在个人设备，同时把线索跟进链路沉淀成可持续运营资产。"),
           QStringLiteral("forum"), AppColors::readyGreen, QStringLiteral("跟进入口"),
           {QStringLiteral("去跟进线索"), goTo(QStringLiteral("/leads")), QStringLiteral("forum")}, checkModel)));
  // 7. The check.
  const QStringList issues = L::issues(b);
  // The badge joins two views of the same list: with the default model and the key missing it
  // reads "2 / 4 · 待补 2 项". A complete check offers a reload, an incomplete one the scroll to the
  // cloud card.
  column_->addWidget(card(
      QStringLiteral("模型网关可用性检查"),
      issues.isEmpty() ? QStringLiteral("状态、Base URL、默认模型和 API Key 均已齐备，内容生成与线索跟进可以复用当前工作区模型入口。")
                       : QStringLiteral("当前还需补齐：%1。补齐后再保存，可把生成与跟进链路推进到可交付状态。").arg(issues.join(QStringLiteral("、"))),
      QStringLiteral("verified_user"), L::checkColor(b), QStringLiteral("%1 / 4 · %2").arg(L::readyCount(b)).arg(L::checkLabel(b)),
      issues.isEmpty() ? reload : CardAction{QStringLiteral("继续补齐"), scroll, QStringLiteral("tune")}));
  // 8. The cloud model status card.
  const core::AppTheme theme = core::AppTheme::dark();
  const bool gatewayReady = L::gatewayReady(b);
  const bool manage = L::canManage(b);
  // The server's own list of gaps, separate from the issues() worked out for the check above; the
  // two can differ.
  const QStringList missing = L::missingFields(b);
  QFrame* cloud = panel();
  cloud->setObjectName(QStringLiteral("cloudModelStatusCard"));
  auto* cc = new QVBoxLayout(cloud);
  cc->setContentsMargins(20, 20, 20, 20);
  cc->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  QFont bold = theme.text.titleMedium;
  bold.setWeight(QFont::Bold);
  texts->addWidget(plainLabel(QStringLiteral("云端模型服务"), bold, AppColors::primaryText));
  texts->addWidget(plainLabel(gatewayReady ? QStringLiteral("模型服务由云端工作区统一托管，内容生成与线索跟进均使用此配置。")
                              : missing.isEmpty() ? QStringLiteral("模型服务待配置，请管理员补齐配置后使用。")
                                                  : QStringLiteral("模型服务待配置，还需补齐：%1。").arg(missing.join(QStringLiteral("、"))),
                              theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));
  head->addLayout(texts, 1);
  auto* badges = new QVBoxLayout;
  const QColor first = gatewayReady ? AppColors::readyGreen : AppColors::warningAmber;
  const QString bindingLabel = L::bindingStatusLabel(b);
  badges->addWidget(new widgets::Badge(L::gatewayStatusLabel(b), first), 0, Qt::AlignRight);
  // The pause is recognised by its label, so a new wording in bindingStatusLabel() must be
  // repeated here or the badge loses its red.
  badges->addWidget(new widgets::Badge(bindingLabel, bindingLabel == u"已暂停" ? AppColors::errorRed : first), 0, Qt::AlignRight);
  head->addLayout(badges);
  cc->addLayout(head);
  cc->addWidget(divider());
  auto* tiles = new QHBoxLayout;
  const QString model = L::text(b, "default_model");
  const QString routing = L::text(b, "routing_mode");
  tiles->addWidget(statusTile(QStringLiteral("服务提供商"), L::providerLabel(b), QStringLiteral("cloud")), 1);
  tiles->addWidget(statusTile(QStringLiteral("默认模型"), model.isEmpty() ? QStringLiteral("—") : model, QStringLiteral("smart_toy")), 1);
  tiles->addWidget(statusTile(QStringLiteral("路由模式"), routing.isEmpty() ? QStringLiteral("single") : routing, QStringLiteral("route")), 1);
  tiles->addWidget(statusTile(QStringLiteral("密钥状态"), L::keyStatusLabel(b), QStringLiteral("lock_outline")), 1);
  cc->addLayout(tiles);
  auto toGateway = [this] { go_(QStringLiteral("/model-gateway")); };
  if (manage) {
    cc->addWidget(divider());
    auto* adminRow = new QHBoxLayout;
    adminRow->addWidget(plainLabel(QStringLiteral("你是模型网关管理员，可以编辑工作区模型配置。"), theme.text.bodyMedium,
                                   AppColors::secondaryText, Wrap::Yes),
                        1);
    auto* manageButton = new widgets::ZoOutlineButton(QStringLiteral("管理模型网关"), QStringLiteral("settings"));
    manageButton->setOnPressed(toGateway);
    adminRow->addWidget(manageButton);
    cc->addLayout(adminRow);
  }
  auto* bottom = new QHBoxLayout;
  auto* refresh = new widgets::ZoOutlineButton(QStringLiteral("刷新状态"), QStringLiteral("refresh"));
  refresh->setOnPressed([this] { controller_.load(); });
  bottom->addWidget(refresh);
  // The button needs both a gateway that is not ready and a named gap. Someone who may not manage
  // the gateway gets it as a hint to ask the administrator, without a press handler.
  if (!gatewayReady && !missing.isEmpty()) {
    auto* fill = new widgets::ZoButton(manage ? QStringLiteral("前往管理模型网关") : QStringLiteral("联系管理员补齐配置"));
    fill->setObjectName(QStringLiteral("fillGateway"));
    if (manage) fill->setOnPressed(toGateway);
    bottom->addWidget(fill);
  }
  bottom->addStretch(1);
  cc->addLayout(bottom);
  column_->addWidget(cloud);
  // Set once the card is inside column_, because scrollToModelBinding() maps its position to the
  // scrolled widget and needs that to be an ancestor.
  cloud_ = cloud;
  column_->addStretch(1);
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

// --- model gateway ---------------------------------------------------------

ModelGatewayScreen::ModelGatewayScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), controller_(providers.read(providers::saasServiceProvider), this), go_(std::move(go)) {
  const core::AppTheme theme = core::AppTheme::dark();
  stack_ = new QStackedWidget;
  // 0: loading.
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new widgets::ZoLoading(40), 0, Qt::AlignCenter);
  // 1: load failed.
  auto* failed = new QWidget;
  auto* fc = new QVBoxLayout(failed);
  fc->addStretch(1);
  loadError_ = plainLabel({}, theme.text.bodyLarge, AppColors::errorRed, Wrap::Yes);
  loadError_->setAlignment(Qt::AlignCenter);
  fc->addWidget(loadError_);
  auto* retry = new widgets::ZoButton(QStringLiteral("重试"));
  retry->setOnPressed([this] { controller_.load(); });
  fc->addWidget(retry, 0, Qt::AlignCenter);
  fc->addStretch(1);
  // The title bar of the two other views.
  auto titleBar = [this, &theme](QPushButton* trailing) {
    // Called once for each of two views, so each has a bar and a back button of its own. The theme
    // is captured by reference, which holds because both calls happen within the constructor.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    auto* back = new QPushButton;
    back->setIcon(widgets::makeIcon(QStringLiteral("arrow_back"), AppColors::primaryText, 20));
    back->setProperty("variant", QStringLiteral("text"));
    // The button shows just an icon, so the name and the tooltip carry its meaning.
    back->setAccessibleName(QStringLiteral("返回订阅与额度"));
    back->setToolTip(QStringLiteral("返回订阅与额度"));
    connect(back, &QPushButton::clicked, this, [this] { go_(QStringLiteral("/billing")); });
    row->addWidget(back);
    QFont bold = theme.text.titleLarge;
    bold.setWeight(QFont::Bold);
    row->addWidget(plainLabel(QStringLiteral("云端模型网关"), bold, AppColors::primaryText), 1);
    // The view without permission passes nullptr and gets no save button.
    if (trailing) row->addWidget(trailing);
    return bar;
  };
  // 2: no right to manage.
  auto* denied = new QWidget;
  auto* dc = new QVBoxLayout(denied);
  dc->setContentsMargins(0, 0, 0, 0);
  dc->addWidget(titleBar(nullptr));
  dc->addStretch(1);
  dc->addWidget(widgets::iconLabel(QStringLiteral("lock_outline"), AppColors::secondaryText, 48), 0, Qt::AlignCenter);
  QFont bold = theme.text.titleMedium;
  bold.setWeight(QFont::Bold);
  noPermission_ = plainLabel(QStringLiteral("无权限访问"), bold, AppColors::primaryText);
  dc->addWidget(noPermission_, 0, Qt::AlignCenter);
  QLabel* why = plainLabel(QStringLiteral("你当前的工作区角色无权管理模型网关。\n请联系工作区管理员（owner/admin/model_admin）进行配置。"),
                           theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes);
  why->setAlignment(Qt::AlignCenter);
  dc->addWidget(why);
  backToBilling_ = new widgets::ZoButton(QStringLiteral("返回订阅与额度"));
  backToBilling_->setOnPressed([this] { go_(QStringLiteral("/billing")); });
  dc->addWidget(backToBilling_, 0, Qt::AlignCenter);
  dc->addStretch(1);
  // 3: the editor.
  titleSave_ = new QPushButton(QStringLiteral("保存"));
  titleSave_->setProperty("variant", QStringLiteral("text"));
  titleSave_->setIcon(widgets::makeIcon(QStringLiteral("save"), AppColors::primaryBlue, 18));
  // This connection stays for good, and render() disables the button during a save; the lower save
  // button has its handler swapped instead. The form and key are read at the click.
  connect(titleSave_, &QPushButton::clicked, this, [this] { controller_.save(form(), key_->text()); });
  auto* editor = new QWidget;
  auto* ec = new QVBoxLayout(editor);
  ec->setContentsMargins(0, 0, 0, 0);
  ec->addWidget(titleBar(titleSave_));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(16);
  // An empty slot that render() fills, so the hero can be replaced without touching the rest of
  // the column.
  heroSlot_ = new QVBoxLayout;
  column->addLayout(heroSlot_);
  column->addWidget(new widgets::FormPanel(
      QStringLiteral("安全说明"),
      QStringLiteral("API Key 仅保存在云端工作区，不会下发到本地桌面端。本地执行任务时，通过云端验证后由后端代理请求模型服务。")));
  auto* formCard = new widgets::FormPanel(QStringLiteral("服务提供商"), {});
  auto* chips = new QWidget;
  auto* flow = new widgets::FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const GatewayProvider& p : gatewayProviders()) {
    auto* chip = new QPushButton(QString::fromUtf16(p.label));
    chip->setObjectName(QStringLiteral("providerChip"));
    // A click toggles a checkable button by itself, so clicking the chosen chip would uncheck it;
    // render() sets the checks again from provider_.
    chip->setCheckable(true);
    chip->setProperty("providerKey", QString::fromLatin1(p.key));
    // The handler captures this copy of the key, the same text that the property holds for
    // providerChip() and render().
    const QString key = QString::fromLatin1(p.key);
    connect(chip, &QPushButton::clicked, this, [this, key] { chooseProvider(key); });
    flow->addWidget(chip);
    chips_.push_back(chip);
  }
  formCard->addChild(chips);
  baseUrl_ = new widgets::DialogTextField(QStringLiteral("Base URL"));
  model_ = new widgets::DialogTextField(QStringLiteral("默认模型"));
  auto* twoFields = new QWidget;
  auto* tf = new QHBoxLayout(twoFields);
  tf->setContentsMargins(0, 0, 0, 0);
  tf->addWidget(baseUrl_, 1);
  tf->addWidget(model_, 1);
  formCard->addChild(twoFields);
  models_ = new widgets::DialogTextField(QStringLiteral("可用模型列表（逗号分隔）"), {.maxLines = 2});
  formCard->addChild(models_);
  key_ = new widgets::DialogTextField(QStringLiteral("API Key"), {.obscure = true});
  // The key is typed in and sent, never read back out of the field.
  key_->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
  key_->lineEdit()->setDragEnabled(false);
  formCard->addChild(key_);
  // The first text of a pair is the value kept in routingMode_ and sent on save, the second is
  // what the user sees.
  routing_ = new widgets::DialogDropdown(QStringLiteral("路由模式"), {{QStringLiteral("single"), QStringLiteral("single — 单模型")},
                                                                 {QStringLiteral("fallback"), QStringLiteral("fallback — 主备切换")},
                                                                 {QStringLiteral("balanced"), QStringLiteral("balanced — 负载均衡")}});
  status_ = new widgets::DialogDropdown(QStringLiteral("状态"), {{QStringLiteral("active"), QStringLiteral("active — 启用")},
                                                             {QStringLiteral("disabled"), QStringLiteral("disabled — 停用")}});
  routing_->setOnChanged([this](const QString& v) {
    // form() reads this member, not the dropdown, so it must be set before the checks are drawn.
    routingMode_ = v;
    renderChecks();
  });
  status_->setOnChanged([this](const QString& v) {
    statusValue_ = v;
    renderChecks();
  });
  auto* drops = new QWidget;
  auto* dr = new QHBoxLayout(drops);
  dr->setContentsMargins(0, 0, 0, 0);
  dr->addWidget(routing_, 1);
  dr->addWidget(status_, 1);
  formCard->addChild(drops);
  saveError_ = plainLabel({}, theme.text.bodyMedium, AppColors::errorRed, Wrap::Yes);
  // Hidden until a save fails; render() shows it for as long as the state holds an error text.
  saveError_->hide();
  formCard->addChild(saveError_);
  auto* buttons = new QWidget;
  auto* br = new QHBoxLayout(buttons);
  br->setContentsMargins(0, 0, 0, 0);
  auto* resetButton = new widgets::ZoOutlineButton(QStringLiteral("重置"), QStringLiteral("refresh"));
  resetButton->setOnPressed([this] { reset(); });
  save_ = new widgets::ZoButton(QStringLiteral("保存配置"));
  save_->setIcon(QStringLiteral("save"));
  br->addWidget(resetButton);
  br->addWidget(save_);
  br->addStretch(1);
  formCard->addChild(buttons);
  column->addWidget(formCard);
  auto* checkCard = new widgets::FormPanel(QStringLiteral("可用性检查"), {});
  auto* rows = new QWidget;
  checkRows_ = new QVBoxLayout(rows);
  checkRows_->setContentsMargins(0, 0, 0, 0);
  checkCard->addChild(rows);
  column->addWidget(checkCard);
  column->addStretch(1);
  scroll->setWidget(content);
  ec->addWidget(scroll, 1);
  // The order here fixes the indexes 0 to 3 that render() selects, so a new view has to go at the
  // end or change them there.
  for (QWidget* w : {loading, failed, denied, editor}) stack_->addWidget(w);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  // The list of available models is left out because no check row depends on it. The two dropdowns
  // call renderChecks() from their own handlers.
  for (widgets::DialogTextField* f : {baseUrl_, model_, key_}) {
    connect(f, &widgets::DialogTextField::textChanged, this, [this] { renderChecks(); });
  }
  // Filling the form hangs on loaded, not on changed: a changed signal also comes when a save
  // starts or fails, and refilling then would wipe what the user typed.
  connect(&controller_, &ModelGatewayController::loaded, this, [this] { hydrate(controller_.state().binding); });
  connect(&controller_, &ModelGatewayController::saved, this, [this] {
    // The key is cleared after a successful save; after a failed one it stays for another try. The
    // other fields keep their text and are not refilled from the answer.
    key_->setText({});
    widgets::showSnackBar(this, QStringLiteral("模型网关配置已保存"), widgets::SnackKind::success);
  });
  connect(&controller_, &core::Notifier::changed, this, &ModelGatewayScreen::render);
  controller_.load();
  // As on the billing page, load() sets a state equal to the initial one, so the loading view is
  // drawn by hand.
  render();
}

// Child widgets are deleted after this body has run, so key_ still exists here.
ModelGatewayScreen::~ModelGatewayScreen() {
  // The typed key does not outlive the page.
  key_->setText({});
}

QPushButton* ModelGatewayScreen::providerChip(const QString& key) const {
  for (QPushButton* c : chips_) {
    if (c->property("providerKey").toString() == key) return c;
  }
  return nullptr;
}

// isVisible() is also false while another view of the stack is shown, so the text comes back when
// the user can really see it.
QString ModelGatewayScreen::saveErrorText() const { return saveError_->isVisible() ? saveError_->text() : QString(); }

QString ModelGatewayScreen::noPermissionText() const { return noPermission_->text(); }

GatewayForm ModelGatewayScreen::form() const {
  // The order must follow the fields of GatewayForm: they are QStrings throughout, so a swap would
  // compile. The key is left out and travels separately to save() and checkRows().
  return {provider_, baseUrl_->text(), model_->text(), models_->text(), routingMode_, statusValue_};
}

void ModelGatewayScreen::chooseProvider(const QString& key) {
  const GatewayForm next = GatewayLogic::onProviderChanged(form(), key);
  provider_ = next.provider;
  // Setting a text can run renderChecks() while the model is still the old one; the render() at
  // the end draws the rows from the complete form. The model list, routing, status and typed key
  // are not touched.
  baseUrl_->setText(next.baseUrl);
  model_->setText(next.defaultModel);
  render();
}

// Goes back to the binding last loaded or saved, without a request to the server. hydrate() does
// not touch the key field, so a typed key stays.
void ModelGatewayScreen::reset() { hydrate(controller_.state().binding); }

void ModelGatewayScreen::hydrate(const Json& binding) {
  const GatewayForm f = GatewayLogic::hydrateForm(binding);
  provider_ = f.provider;
  baseUrl_->setText(f.baseUrl);
  model_->setText(f.defaultModel);
  models_->setText(f.availableModels);
  routingMode_ = f.routingMode;
  statusValue_ = f.status;
  // The chips and dropdowns are not set above; render() brings them in line with the three
  // members.
  render();
}

void ModelGatewayScreen::renderChecks() {
  const std::vector<GatewayCheckRow> rows = GatewayLogic::checkRows(form(), key_->text(), controller_.state().binding);
  // Runs on each change of the text fields it watches, so equal rows keep their widgets. A second
  // character in the key field still gives "已填写" and nothing is rebuilt. The count test makes sure
  // that an empty layout is filled.
  if (rows == checks_ && checkRows_->count()) return;
  checks_ = rows;
  while (QLayoutItem* item = checkRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const GatewayCheckRow& r : rows) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(widgets::iconLabel(r.ok ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
                                    r.ok ? AppColors::readyGreen : AppColors::errorRed, 18));
    h->addWidget(plainLabel(r.label + QStringLiteral(": "), core::appFont(13), AppColors::secondaryText));
    QLabel* v = plainLabel(r.value, core::appFont(13, 600), r.ok ? AppColors::primaryText : AppColors::errorRed);
    // A long address may be cut here and does not force the card wider; the row's accessible name
    // carries the whole value.
    v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(v, 1);
    row->setAccessibleName(r.label + QStringLiteral(": ") + r.value);
    checkRows_->addWidget(row);
  }
}

void ModelGatewayScreen::render() {
  const ModelGatewayState& s = controller_.state();
  // The order matters: the right to edit is read from the binding, so it means something after a
  // finished load. A running or failed save sets neither loading nor loadFailed, so the editor
  // stays in view with its text.
  if (s.loading) {
    stack_->setCurrentIndex(0);
  } else if (s.loadFailed) {
    loadError_->setText(QStringLiteral("加载失败: ") + s.loadError);
    stack_->setCurrentIndex(1);
  } else if (!s.canEdit()) {
    stack_->setCurrentIndex(2);
  } else {
    stack_->setCurrentIndex(3);
  }
  // The hero shows the binding as loaded or saved, not the form.
  const bool ready = BillingLogic::gatewayReady(s.binding);
  const QString health = BillingLogic::text(s.binding, "health_message");
  const QString message = ready ? QStringLiteral("模型服务已就绪，内容生成与线索跟进均使用此配置。")
                          : health.isEmpty() ? QStringLiteral("请补齐以下配置以启用云端模型服务。")
                                             : health;
  // Readiness and message together decide how the hero looks, so an unchanged key means the card
  // can stay. Choosing a provider or starting a save therefore does not rebuild it.
  const QString heroKey = QString::number(ready) + message;
  if (heroKey != heroKey_) {
    heroKey_ = heroKey;
    while (QLayoutItem* item = heroSlot_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    heroSlot_->addWidget(new widgets::SummaryHeroCard(QStringLiteral("模型网关状态"),
                                                      ready ? QStringLiteral("运行中") : QStringLiteral("待配置"), message,
                                                      ready ? AppColors::readyGreen : AppColors::warningAmber));
  }
  // A provider that is not in the table leaves every chip unchecked.
  for (QPushButton* chip : chips_) chip->setChecked(chip->property("providerKey").toString() == provider_);
  routing_->setValue(routingMode_);
  status_->setValue(statusValue_);
  const QString keyLabel = GatewayLogic::keyFieldLabel(s.binding);
  key_->lineEdit()->setAccessibleName(keyLabel);
  // findChild() gives the first QLabel it finds inside the field, which has to be the caption. The
  // text changes once a saved binding reports the key as managed.
  if (auto* label = key_->findChild<QLabel*>()) label->setText(keyLabel);
  // save() clears the error when it starts, so an old message goes away while the new attempt
  // runs.
  saveError_->setText(s.saveError);
  saveError_->setVisible(!s.saveError.isEmpty());
  save_->setLabel(s.saving ? QStringLiteral("保存中...") : QStringLiteral("保存配置"));
  save_->setLoading(s.saving);
  // During a save the handler is an empty function, and save() itself refuses a second run, so a
  // quick double click sends one request.
  save_->setOnPressed(s.saving ? std::function<void()>() : std::function<void()>([this] { controller_.save(form(), key_->text()); }));
  titleSave_->setText(s.saving ? QStringLiteral("保存中...") : QStringLiteral("保存"));
  titleSave_->setEnabled(!s.saving);
  renderChecks();
  // This also holds after a failed load, and it comes last, when the view, the form and the checks
  // are up to date.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
