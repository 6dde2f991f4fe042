/*
 * Builds the home page's widget tree from the controller's state and replaces that tree whole on a
 * change, rather than updating labels in place. The constructor connects the signals, starts the
 * 900 ms entrance and asks for the data; render() then shows a spinner, an error panel or the
 * scrolling column, and buildColumn() turns the loaded data into sections that fadeIn() ties to
 * the entrance. Taps leave through go_, while F5, retry and a pull lead back to the controller's
 * load(). The page is marked loaded once the data has settled and the entrance has ended,
 * whichever comes last.
 */
#include "app/screens/dashboard_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/platform/clock.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/centred_spinner.h"
#include "app/screens/dashboard_sections.h"
#include "app/screens/delivery_setup_dialog.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;

QLabel* text(const QString& t, int size = 13, const QColor& colour = AppColors::secondaryText, int weight = 400) {
  return widgets::plainLabel(t, core::appFont(size, weight), colour, widgets::Wrap::Yes);
}

// Hands back two things: the frame, which has no parent until the caller adds it to a layout, and
// its inner layout through column, overwriting what the pointer held. Callers fill column and
// place the frame.
QFrame* cardFrame(QVBoxLayout*& column, const QColor& border = AppColors::border) {
  auto* frame = new QFrame;
  frame->setProperty("card", true);
  // The default border needs no style sheet of its own. A Qt style sheet also reaches descendants,
  // so this rule colours the cards nested inside this one too: the next-step box takes the blue of
  // the welcome card around it.
  if (border != AppColors::border) {
    frame->setStyleSheet(QStringLiteral("QFrame[card=\"true\"]{border:1px solid rgba(%1,%2,%3,90);}")
                             .arg(border.red())
                             .arg(border.green())
                             .arg(border.blue()));
  }
  column = new QVBoxLayout(frame);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(10);
  return frame;
}

QWidget* chip(const QString& icon, const QString& label, const QColor& colour) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  // An empty icon name leaves the icon out, which is how the plain counters such as "3 / 7 已就位"
  // are made.
  if (!icon.isEmpty()) h->addWidget(widgets::iconLabel(icon, colour, 14));
  h->addWidget(new widgets::Badge(label, colour));
  return w;
}

QWidget* sectionTitle(const QString& title, QWidget* right = nullptr) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QFrame;
  bar->setFixedSize(4, 22);
  bar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3B82F6, stop:1 #1D4ED8); border-radius: 2px;"));
  h->addWidget(bar);
  h->addWidget(text(title, 18, AppColors::primaryText, 700), 1);
  if (right) h->addWidget(right);
  return w;
}

// Each item gets the same stretch of 1, so the widgets share the row's width by equal weight,
// whatever their number. The new row becomes their parent when they are added.
QWidget* rowOf(const std::vector<QWidget*>& items, int spacing = 16) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(spacing);
  for (QWidget* item : items) h->addWidget(item, 1);
  return w;
}

widgets::ZoOutlineButton* outlined(const QString& label, const QString& icon, std::function<void()> fn) {
  auto* b = new widgets::ZoOutlineButton(label, icon);
  b->setOnPressed(std::move(fn));
  return b;
}

widgets::ZoButton* filled(const QString& label, const QString& icon, std::function<void()> fn) {
  auto* b = new widgets::ZoButton(label);
  b->setIcon(icon);
  b->setOnPressed(std::move(fn));
  return b;
}

// A card that goes somewhere when tapped: reached by Tab, pressed by Space
// and Enter, named by its title.
class TapCard : public QFrame {
 public:
  // The keyboard and accessibility press and the mouse release both end in onTap_, so a card has
  // one action however it is reached. The name is captured by copy because the accessor outlives
  // the constructor's reference argument.
  TapCard(const QString& name, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("tapCard"));
    widgets::makeAccessible(this, {.role = QAccessible::Button, .press = [this] { onTap_(); }, .name = [name] { return name; }});
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the card cancels the tap, as on a button: on a card 200 wide, letting go
    // at x = 230 does nothing. onTap_ comes last because it may navigate, and nothing here touches
    // the card afterwards.
    if (rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// The controller keeps a lambda that refers to providers, so the providers must outlive the
// screen. It is both a member and a QObject child of the screen; that is sound because members are
// destroyed before the QWidget base, and the controller takes itself off the child list by then.
DashboardScreen::DashboardScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(providers.read(providers::saasServiceProvider), providers.read(providers::localConfigServiceProvider),
                  [&providers] { return providers.read(providers::authProvider).state(); },
                  providers.read(providers::clockProvider), this),
      go_(std::move(go)) {
  // Without a focus policy the screen itself could not take keyboard focus, by click or by Tab,
  // and F5 would not reach keyPressEvent() that way.
  setFocusPolicy(Qt::StrongFocus);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  entrance_.setDuration(900);
  entrance_.setStartValue(0.0);
  entrance_.setEndValue(1.0);
  // The connections are made before load() is called, so a change or message sent while load() is
  // still running is not lost.
  connect(&controller_, &core::Notifier::changed, this, &DashboardScreen::render);
  connect(&controller_, &DashboardController::snack, this, [this](const QString& t, bool failure) {
    widgets::showSnackBar(this, t, failure ? widgets::SnackKind::error : widgets::SnackKind::success);
  });
  connect(&controller_, &DashboardController::navigate, this, [this](const QString& to) { go_(to); });
  // Covers the case where the data is there first. Data settled at 300 ms is marked here at 900
  // ms; data settled at 2000 ms finds the entrance over and is marked at the end of render()
  // instead.
  connect(&entrance_, &QAbstractAnimation::finished, this, [this] {
    if (controller_.state().settled) widgets::PageLoad::markLoaded(this);
  });
  // The entrance must be running before the first render(), since fadeIn() reads its state and
  // would otherwise take the sections as fully shown. The closing render() puts the current state
  // on screen even if load() has sent no change yet.
  entrance_.start();
  controller_.load();
  render();
}

// Shared by F5 and the retry button. A request made while a load is running is dropped, not
// queued.
void DashboardScreen::reload() {
  if (controller_.state().isLoading) return;
  controller_.load();
}

void DashboardScreen::keyPressEvent(QKeyEvent* event) {
  // Only F5 is consumed; other keys go to the base class, which lets them travel on to the parent
  // widget.
  if (event->key() == Qt::Key_F5) return reload();
  QWidget::keyPressEvent(event);
}

RealBusinessDeliverySetupDialog* DashboardScreen::openDeliverySetupDialog() {
  // beginSetup() both picks the mode and opens the set-up in the controller, so a mode returned
  // here must be matched by one finishSetup() call, which the finished handler below makes.
  const std::optional<DeliverySetupMode> mode = controller_.beginSetup();
  if (!mode) return nullptr;
  auto* dialog = new RealBusinessDeliverySetupDialog(*mode, this);
  // The dialog deletes itself after closing, so the pointer returned to the caller is good only
  // while the dialog is open.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // QDialog sends finished for acceptance and for rejection alike, so a cancelled dialog also
  // reaches finishSetup(), with nullopt in place of a draft. Reading draft() here works because
  // the deletion on close is deferred to the event loop. The mode is copied into the lambda since
  // the local optional is gone by then.
  connect(dialog, &QDialog::finished, this, [this, dialog, m = *mode](int result) {
    controller_.finishSetup(m, result == QDialog::Accepted ? std::optional<DeliverySetupDraft>(dialog->draft())
                                                           : std::nullopt);
  });
  // open() is window-modal and returns at once; the result arrives through the finished handler
  // and not through this function's return value.
  dialog->open();
  return dialog;
}

QWidget* DashboardScreen::fadeIn(QWidget* section, double delay) {
  // The entrance is started once, in the constructor, so a column rebuilt after it has ended takes
  // t = 1.0. One built halfway picks up the running value: at 450 of 900 ms, with the default
  // linear easing, t is 0.5.
  const double t = entrance_.state() == QAbstractAnimation::Running ? entrance_.currentValue().toDouble() : 1.0;
  // A section that is already opaque gets no effect and no connections, which spares later reloads
  // the cost of both.
  if (fadeInOpacity(t, delay) >= 1.0) return section;
  auto* effect = new QGraphicsOpacityEffect(section);
  effect->setOpacity(fadeInOpacity(t, delay));
  // The section takes ownership of the effect, so setting a null effect later also deletes it. For
  // that reason the step below looks the effect up again each time and does not keep the pointer.
  section->setGraphicsEffect(effect);
  QPointer<QWidget> guarded = section;
  auto step = [this, guarded, delay](const QVariant& v) {
    if (!guarded) return;
    const double o = fadeInOpacity(v.toDouble(), delay);
    // Nested effects (the controls' shadows) draw slowly: the fade goes
    // once it has ended.
    if (o >= 1.0) return guarded->setGraphicsEffect(nullptr);
    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(guarded->graphicsEffect())) e->setOpacity(o);
  };
  // The section is the context object of both connections, so they vanish with it when render()
  // throws the column away during the entrance. With the screen as context they would pile up with
  // each rebuild.
  connect(&entrance_, &QVariantAnimation::valueChanged, section, step);
  // Removes the effect at the end in any case, even if the last value step left the opacity below
  // 1.
  connect(&entrance_, &QAbstractAnimation::finished, section, [guarded] {
    if (guarded) guarded->setGraphicsEffect(nullptr);
  });
  return section;
}

void DashboardScreen::render() {
  const DashboardState& s = controller_.state();
  QWidget* next = nullptr;
  // The old refresh area is about to be discarded, so the pointer is cleared first and set again
  // only in the data branch. refreshArea() is therefore null while the spinner or the error panel
  // is shown.
  refresh_ = nullptr;
  // The order of the branches matters: loading wins over an error, and an error wins over data, so
  // a retry shows the spinner even if the earlier error text is still in the state.
  if (s.isLoading) {
    next = centredSpinner(48);
  } else if (s.error) {
    next = new QWidget;
    next->setObjectName(QStringLiteral("dashboardError"));
    auto* v = new QVBoxLayout(next);
    v->addStretch(1);
    auto* badge = widgets::iconLabel(QStringLiteral("error_outline"), AppColors::errorRed, 40);
    v->addWidget(badge, 0, Qt::AlignCenter);
    QLabel* title = text(QStringLiteral("总览加载失败"), 18, AppColors::primaryText, 700);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    QLabel* message = text(*s.error, 14);
    message->setAlignment(Qt::AlignCenter);
    message->setObjectName(QStringLiteral("dashboardErrorMessage"));
    v->addWidget(message);
    v->addWidget(filled(QStringLiteral("重试"), QStringLiteral("refresh"), [this] { reload(); }), 0, Qt::AlignCenter);
    v->addStretch(1);
  } else {
    auto* scroll = new QScrollArea;
    // Lets the column follow the width of the viewport, which the wrapping labels need to break
    // their lines; without it the page would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildColumn(s));
    refresh_ = new widgets::RefreshArea(scroll);
    // A pull calls load() directly, without the isLoading check of reload(). The area it comes
    // from is built only in the branch where isLoading is false.
    connect(refresh_, &widgets::RefreshArea::refreshRequested, this, [this] { controller_.load(); });
    next = refresh_;
  }
  // The old tree is deleted later, not at once, because render() can be running inside a handler
  // of one of its own widgets, such as the retry button. It is hidden at once because it stays
  // alive until the event loop runs again. On the first call there is nothing to replace.
  if (shown_) {
    layout_->removeWidget(shown_);
    shown_->hide();
    shown_->deleteLater();
  }
  shown_ = next;
  layout_->addWidget(next);
  // Shown whole only once the entrance has ended too (a shot taken on
  // "loaded" must not catch the sections half faded in).
  if (s.settled && entrance_.state() != QAbstractAnimation::Running) widgets::PageLoad::markLoaded(this);
}

QWidget* DashboardScreen::buildColumn(const DashboardState& s) {
  const DashboardData& d = s.data;
  // Makes a handler for a fixed route. The route is captured by value, so handlers stay valid
  // after the step, domain or node they were made from has gone out of scope.
  auto go = [this](const QString& to) { return [this, to] { go_(to); }; };
  // Worked out once and used for the welcome box, the side panel and the review header, so the
  // three buttons cannot lead to different places within one build.
  const DashboardData::NextStep step = d.nextStep();
  const QString progress = dashboardProgressText(d);
  const bool model = d.hasModelBinding();
  const bool firstRun = s.showFirstRunSetupCard();
  auto openSetup = [this] { openDeliverySetupDialog(); };

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("dashboardColumn"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(24);

  // Welcome.
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardFrame(c, AppColors::primaryBlue);
    card->setObjectName(QStringLiteral("welcomeCard"));
    auto* body = new QHBoxLayout;
    auto* main = new QVBoxLayout;
    auto* chips = new QWidget;
    auto* flow = new widgets::FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // The workspace may be absent, in which case the chip below falls back to a default name.
    const services::AuthState auth = providers_.read(providers::authProvider).state();
    flow->addWidget(chip(QStringLiteral("auto_awesome"), QStringLiteral("客户交付工作区 + 本地 Connector"), AppColors::primaryBlue));
    flow->addWidget(chip(QStringLiteral("domain"), auth.workspace ? auth.workspace->name : QStringLiteral("默认工作区"),
                         AppColors::accentViolet));
    flow->addWidget(chip(QStringLiteral("verified"), QStringLiteral("套餐 ") + d.workspacePlanLabel().toUpper(),
                         AppColors::readyGreen));
    main->addWidget(chips);
    // The clock provider's time is converted to local time first, because getGreeting() works on
    // the local hour. The greeting is fixed when the column is built and changes only with the
    // next render().
    QLabel* headline = text(getGreeting(providers_.read(providers::clockProvider).now().toLocalTime().time().hour()) +
                                QStringLiteral("，继续当前客户交付下一步"),
                            26, AppColors::primaryText, 700);
    headline->setObjectName(QStringLiteral("welcomeHeadline"));
    main->addWidget(headline);
    main->addWidget(text(QStringLiteral(
        "把品牌、内容计划、内容资产、线索跟进、运营 SOP 和本地 Connector 串成单一正式交付路径；每次只推进当前唯一下一步。")));
    main->addWidget(chip(model ? QStringLiteral("hub") : QStringLiteral("cloud_off"), d.modelBindingSummary(),
                         model ? AppColors::primaryBlue : AppColors::warningAmber),
                    0, Qt::AlignLeft);
    QVBoxLayout* box = nullptr;
    QFrame* nextBox = cardFrame(box);
    auto* boxRow = new QHBoxLayout;
    auto* boxText = new QVBoxLayout;
    boxText->addWidget(text(step.title, 15, AppColors::primaryText, 600));
    boxText->addWidget(text(step.description));
    boxRow->addLayout(boxText, 1);
    boxRow->addWidget(outlined(step.actionLabel, QStringLiteral("arrow_forward"), go(step.route)), 0, Qt::AlignVCenter);
    box->addLayout(boxRow);
    main->addWidget(nextBox);
    body->addLayout(main, 1);

    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("welcomeSidePanel"));
    side->setFixedWidth(280);
    auto* sv = new QVBoxLayout(side);
    sv->addWidget(text(QStringLiteral("交付建档"), 15, AppColors::primaryText, 600));
    sv->addWidget(text(progress, 14, AppColors::primaryBlue, 600));
    sv->addWidget(text(firstRun ? QStringLiteral(
                                      "当前工作区还没有形成首轮正式交付建档。准备好客户/品牌的真实业务信息后，就可以先建立交付档案，再继续推进唯一下一步。")
                                : QStringLiteral("当前工作区已经进入正式交付路径，继续通过顶部主按钮推进当前唯一下一步。")));
    sv->addWidget(filled(step.actionLabel, QStringLiteral("arrow_forward"), go(step.route)));
    // A missing model binding comes before the set-up: with no model the second button leads to
    // billing even on a first run. With a model it opens the set-up on a first run, and otherwise
    // there is no second button.
    if (!model) {
      sv->addWidget(outlined(QStringLiteral("先补模型中台"), QStringLiteral("hub"), go(QStringLiteral("/billing"))));
    } else if (firstRun) {
      sv->addWidget(outlined(QStringLiteral("建立交付档案"), QStringLiteral("storefront"), openSetup));
    }
    sv->addStretch(1);
    body->addWidget(side);
    c->addLayout(body);
    column->addWidget(fadeIn(card, 0));
  }

  // Set-up cards.
  if (firstRun) {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardFrame(c, AppColors::primaryBlue);
    card->setObjectName(QStringLiteral("setupLaunchCard"));
    auto* h = new QHBoxLayout;
    h->addWidget(widgets::iconLabel(QStringLiteral("flash_on"), AppColors::primaryBlue, 32), 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->addWidget(text(QStringLiteral("首次进入，先建立客户交付档案"), 16, AppColors::primaryText, 700));
    v->addWidget(text(QStringLiteral(
        "录入真实品牌、内容目标和线索背景，建立首轮品牌档案与内容计划模板，后续通过内容资产、线索跟进与 SOP 执行继续推进正式交付。")));
    v->addWidget(text(QStringLiteral(
                          "录入后将建立品牌档案、内容计划与 SOP 模板；后续内容资产、线索跟进与交付证据需通过各页面逐步生成与导出。"),
                      12, AppColors::primaryText));
    auto* chips = new QWidget;
    auto* flow = new widgets::FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(chip(QStringLiteral("storefront"), QStringLiteral("建立品牌与内容计划"), AppColors::primaryBlue));
    flow->addWidget(chip(QStringLiteral("sync"), QStringLiteral("建立 SOP 执行模板"), AppColors::accentViolet));
    v->addWidget(chips);
    h->addLayout(v, 1);
    h->addWidget(filled(QStringLiteral("初始化交付工作区"), QStringLiteral("storefront"), openSetup), 0, Qt::AlignVCenter);
    c->addLayout(h);
    column->addWidget(fadeIn(card, 0.04));
  }
  if (s.showPostSetupCard()) {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardFrame(c, AppColors::readyGreen);
    card->setObjectName(QStringLiteral("setupContinueCard"));
    auto* h = new QHBoxLayout;
    h->addWidget(widgets::iconLabel(QStringLiteral("check_circle_outline"), AppColors::readyGreen, 32), 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->addWidget(text(QStringLiteral("交付工作区已就位，继续补齐当前交付缺口"), 16, AppColors::primaryText, 700));
    v->addWidget(text(QStringLiteral(
        "当前工作区已完成品牌、内容计划与 SOP 模板初始化，还有内容资产、线索跟进与本地证据待补齐。继续通过顶部主按钮推进当前唯一交付步骤。")));
    // While a set-up runs, the button changes its label and icon and is given an empty function in
    // place of the one that opens the dialog.
    const bool busy = s.isSetupInProgress;
    v->addWidget(outlined(busy ? QStringLiteral("更新中...") : QStringLiteral("更新当前交付档案"),
                          busy ? QStringLiteral("history") : QStringLiteral("storefront"),
                          busy ? std::function<void()>() : std::function<void()>(openSetup)),
                 0, Qt::AlignLeft);
    h->addLayout(v, 1);
    c->addLayout(h);
    column->addWidget(fadeIn(card, 0.06));
  }

  // Delivery review.
  {
    // The number of finished checks drives the whole section: reviewSectionComplete() turns it
    // into one flag, which then picks the accent, badge, heading and text together.
    const int done = d.deliveryChecklistDone();
    const bool complete = reviewSectionComplete(done);
    const QColor accent = complete ? AppColors::readyGreen : AppColors::primaryBlue;
    QVBoxLayout* c = nullptr;
    QFrame* card = cardFrame(c, accent);
    card->setObjectName(QStringLiteral("deliveryReviewSection"));
    auto* header = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* chips = new QWidget;
    auto* flow = new widgets::FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(chip(complete ? QStringLiteral("verified") : QStringLiteral("checklist"),
                         complete ? QStringLiteral("四域已就位") : QStringLiteral("当前下一步 / 闭环复核"), accent));
    // The 7 is literal text, so it has to be changed by hand if the number of checks counted by
    // deliveryChecklistDone() changes.
    flow->addWidget(chip(QString(), QString::number(done) + QStringLiteral(" / 7 已就位"), AppColors::accentViolet));
    left->addWidget(chips);
    left->addWidget(text(complete ? QStringLiteral("四域交付条件已就位") : QStringLiteral("当前交付闭环与下一步"), 18,
                         AppColors::primaryText, 700));
    left->addWidget(text(
        complete ? QStringLiteral("当前工作区已经具备业务闭环、运营 SOP、本地 Connector 和模型中台四域交付条件。下一步应导出最新交付报告，并以本地证据作为客户交接依据。")
                 : QStringLiteral("顶部主按钮会持续把你带到当前最关键的下一步；完成品牌、内容、线索、SOP 和本地证据后，再回到这里复核交付状态与交付报告。")));
    header->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    widgets::ZoButton* main = filled(step.actionLabel, QStringLiteral("arrow_forward"), go(step.route));
    if (complete) main->setVariant(widgets::ZoButtonVariant::accent);
    right->addWidget(main, 0, Qt::AlignRight);
    auto* pair = new QHBoxLayout;
    pair->addWidget(outlined(QStringLiteral("交付报告"), QStringLiteral("assignment_turned_in"), go(QStringLiteral("/delivery-report"))));
    pair->addWidget(outlined(QStringLiteral("证据链"), QStringLiteral("folder_open"), go(QStringLiteral("/connector"))));
    right->addLayout(pair);
    header->addLayout(right);
    c->addLayout(header);
    std::vector<QWidget*> cards;
    for (const DeliveryReviewDomain& domain : deliveryReviewDomains(d)) {
      auto* tap = new TapCard(domain.title, go(domain.route));
      auto* v = new QVBoxLayout(tap);
      auto* top = new QHBoxLayout;
      top->addWidget(widgets::iconLabel(domain.icon, domain.color, 22));
      top->addStretch(1);
      // The icon's shape follows ready, while its colour comes from the domain itself, so the two
      // are decided in different places.
      top->addWidget(widgets::iconLabel(domain.ready ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
                                        domain.color, 18));
      v->addLayout(top);
      v->addWidget(text(domain.title, 14, AppColors::primaryText, 600));
      QLabel* t = text(domain.text, 12, domain.color);
      // Caps the text at three lines plus 2 pixels, so one long domain text cannot stretch the
      // row: a line spacing of 16 gives 50. Text beyond that is cut off.
      t->setMaximumHeight(t->fontMetrics().lineSpacing() * 3 + 2);
      v->addWidget(t);
      v->addStretch(1);
      cards.push_back(tap);
    }
    c->addWidget(rowOf(cards));
    c->addWidget(text(QStringLiteral(
        "建议路径：按品牌 → 内容计划 → 内容资产 → 线索跟进 → 运营 SOP → Connector → 交付报告推进；每次回到 Dashboard 时，只需要继续当前唯一下一步。"),
                      12, AppColors::primaryText));
    auto* report = new QHBoxLayout;
    const bool hasReport = d.reportSummary.reportCount >= 1;
    report->addWidget(widgets::iconLabel(QStringLiteral("assignment_turned_in"),
                                         hasReport ? AppColors::readyGreen : AppColors::warningAmber, 22));
    auto* rv = new QVBoxLayout;
    rv->addWidget(text(d.reportSummary.statusLabel(), 14, AppColors::primaryText, 600));
    QLabel* desc = widgets::plainLabel(d.reportSummary.description(), core::appFont(12), AppColors::secondaryText);
    // With the Ignored policy the layout disregards the label's preferred width, so a long
    // description on one line is clipped and does not widen the card or push the button out.
    desc->setMinimumWidth(0);
    desc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rv->addWidget(desc);
    report->addLayout(rv, 1);
    report->addWidget(outlined(d.reportSummary.actionLabel(), QStringLiteral("arrow_forward"), go(QStringLiteral("/delivery-report"))));
    c->addLayout(report);
    column->addWidget(fadeIn(card, 0.08));
  }

  // Overview grid.
  {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(sectionTitle(QStringLiteral("当前正式交付概览"), chip(QStringLiteral("track_changes"), progress, AppColors::accentViolet)));
    // Plain C strings keep the table below short. Titles and subtitles hold Chinese and must go
    // through fromUtf8; icon names and routes are ASCII, so fromLatin1 is enough for them. The key
    // names the counter handed to d.count().
    struct Summary {
      const char* title;
      const char* subtitle;
      const char* icon;
      QColor colour;
      const char* key;
      const char* route;
    };
    const Summary rows[] = {{"品牌", "定位与平台的交付入口", "store", AppColors::primaryBlue, "brands", "/brands"},
                            {"内容计划", "待执行与已排期选题", "edit_calendar", AppColors::accentViolet, "content_plans", "/content-plans"},
                            {"内容资产", "草稿内容与可导出内容", "article", AppColors::warningAmber, "content_assets", "/content-assets"},
                            {"线索", "已沉淀私信、咨询与后续跟进", "people", AppColors::readyGreen, "leads", "/leads"}};
    std::vector<QWidget*> cards;
    for (const Summary& r : rows) {
      auto* tap = new TapCard(QString::fromUtf8(r.title), go(QString::fromLatin1(r.route)));
      auto* cv = new QVBoxLayout(tap);
      cv->addWidget(widgets::iconLabel(QString::fromLatin1(r.icon), r.colour, 24));
      cv->addWidget(text(QString::number(d.count(r.key)), 28, r.colour, 700));
      cv->addWidget(text(QString::fromUtf8(r.title), 14, AppColors::primaryText, 600));
      cv->addWidget(text(QString::fromUtf8(r.subtitle), 12));
      cards.push_back(tap);
    }
    v->addWidget(rowOf(cards));
    column->addWidget(fadeIn(w, 0.12));
  }

  // Capabilities.
  {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    // Both counts must be at least 1: two brands with no content plan still give "先补业务基础".
    const bool base = d.count("brands") >= 1 && d.count("content_plans") >= 1;
    v->addWidget(sectionTitle(QStringLiteral("交付控制台主能力"),
                              text(base ? QStringLiteral("面向持续交付") : QStringLiteral("先补业务基础"), 12, AppColors::mutedText)));
    std::vector<QWidget*> cards;
    // These cards are plain frames, unlike the tappable ones above; only the button at the bottom
    // navigates.
    for (const DeliveryCapabilityItem& item : deliveryCapabilityItems(d)) {
      QVBoxLayout* c = nullptr;
      QFrame* card = cardFrame(c);
      auto* top = new QHBoxLayout;
      top->addWidget(widgets::iconLabel(item.icon, item.color, 24));
      top->addStretch(1);
      top->addWidget(chip(QString(), item.statusLabel, item.color));
      c->addLayout(top);
      c->addWidget(text(item.title, 15, AppColors::primaryText, 600));
      c->addWidget(text(item.description, 12));
      c->addStretch(1);
      c->addWidget(outlined(item.actionLabel, QStringLiteral("arrow_forward"), go(item.route)), 0, Qt::AlignLeft);
      cards.push_back(card);
    }
    v->addWidget(rowOf(cards));
    column->addWidget(fadeIn(w, 0.12));
  }

  // Steps.
  {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("deliveryStepsSection"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    const std::vector<DeliveryStepData> steps = deliverySteps(d);
    // Counts the finished steps wherever they stand in the list. The heading's 8 is literal text,
    // so it is right only as long as deliverySteps() returns eight entries.
    const auto doneSteps = std::count_if(steps.begin(), steps.end(), [](const DeliveryStepData& st) { return st.done; });
    v->addWidget(sectionTitle(QStringLiteral("正式交付步骤"),
                              chip(QString(), QString::number(doneSteps) + QStringLiteral(" / 8 步已就位"), AppColors::primaryBlue)));
    auto* grid = new QWidget;
    auto* flow = new widgets::FlowLayout(grid);
    flow->setContentsMargins(0, 0, 0, 0);
    int number = 1;
    for (const DeliveryStepData& st : steps) {
      const QColor colour = st.displayColor();
      QVBoxLayout* c = nullptr;
      QFrame* card = cardFrame(c, st.done ? AppColors::readyGreen : AppColors::border);
      // A fixed width keeps the cards alike while the flow layout decides how many fit on a line.
      card->setFixedWidth(220);
      auto* top = new QHBoxLayout;
      top->addWidget(text(st.title, 14, AppColors::primaryText, 600), 1);
      top->addWidget(new widgets::Badge(st.statusLabel, colour));
      c->addLayout(top);
      auto* mid = new QHBoxLayout;
      // Done is tested before blocked, so a step with both flags set shows the check mark and not
      // the lock. The hint at the foot of the card keeps the same order, and the two should stay
      // in step.
      mid->addWidget(widgets::iconLabel(st.done ? QStringLiteral("check_circle_outline")
                                        : st.blocked ? QStringLiteral("lock_outline")
                                                     : st.icon,
                                        colour, 22),
                     0, Qt::AlignTop);
      auto* mv = new QVBoxLayout;
      mv->addWidget(text(st.description, 12));
      // The number is the step's place in the list, starting at 1 and counting finished and
      // blocked steps too, so reordering deliverySteps() renumbers the cards.
      mv->addWidget(text(QStringLiteral("步骤 ") + QString::number(number++), 11, AppColors::mutedText));
      mid->addLayout(mv, 1);
      c->addLayout(mid);
      c->addWidget(text(st.done      ? QStringLiteral("当前阶段已完成，可从顶部主按钮继续推进下一步。")
                        : st.blocked ? QStringLiteral("请先完成前一步，再从顶部主按钮继续。")
                                     : QStringLiteral("建议从顶部主按钮进入这一步。"),
                        11, AppColors::mutedText));
      flow->addWidget(card);
    }
    v->addWidget(grid);
    column->addWidget(fadeIn(w, 0.16));
  }

  // The checklist before delivery.
  {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(sectionTitle(QStringLiteral("正式交付前检查")));
    std::vector<QWidget*> cards;
    for (const DeliveryReviewChecklistItem& item : deliveryChecklistItems(d)) {
      QVBoxLayout* c = nullptr;
      QFrame* card = cardFrame(c);
      auto* top = new QHBoxLayout;
      top->addWidget(widgets::iconLabel(item.icon, item.color, 24));
      top->addStretch(1);
      top->addWidget(new widgets::Badge(item.statusLabel, item.color));
      c->addLayout(top);
      c->addWidget(text(item.title, 15, AppColors::primaryText, 600));
      c->addWidget(text(item.description, 12));
      auto* marks = new QWidget;
      auto* flow = new widgets::FlowLayout(marks);
      flow->setContentsMargins(0, 0, 0, 0);
      for (const DeliveryReviewCheckpoint& cp : item.checkpoints) {
        // The icon and colour of a mark depend on its own met flag, not on the item's overall
        // status shown in the badge above.
        flow->addWidget(chip(cp.met ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"), cp.label,
                             cp.met ? AppColors::readyGreen : AppColors::warningAmber));
      }
      c->addWidget(marks);
      c->addStretch(1);
      c->addWidget(text(QStringLiteral("交付链路各环节就位后，可从顶部主按钮继续下一步。"), 11, AppColors::mutedText));
      cards.push_back(card);
    }
    v->addWidget(rowOf(cards));
    column->addWidget(fadeIn(w, 0.40));
  }

  // The delivery chain.
  {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(sectionTitle(QStringLiteral("正式交付链路回查"), text(QStringLiteral("面向概览"), 12, AppColors::mutedText)));
    QVBoxLayout* c = nullptr;
    QFrame* card = cardFrame(c);
    card->setObjectName(QStringLiteral("deliveryChain"));
    auto* h = new QHBoxLayout;
    const std::vector<DeliveryFlowNode> nodes = deliveryFlowNodes(d);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const DeliveryFlowNode& node = nodes[i];
      auto* tap = new TapCard(node.label, go(node.route));
      auto* nv = new QVBoxLayout(tap);
      nv->addWidget(text(node.label, 12, AppColors::secondaryText, 600));
      QLabel* value = text(node.value, 22, node.color, 700);
      value->setObjectName(QStringLiteral("chainValue"));
      nv->addWidget(value);
      h->addWidget(tap, 1);
      // An arrow goes between neighbours but not after the last node: three nodes get arrows after
      // the first and second. Writing i + 1 < size() avoids size() - 1, which would wrap round for
      // an empty list. Arrows have no stretch, so the spare width goes to the cards.
      if (i + 1 < nodes.size()) h->addWidget(widgets::iconLabel(QStringLiteral("arrow_forward"), AppColors::mutedText, 18));
    }
    c->addLayout(h);
    v->addWidget(card);
    column->addWidget(fadeIn(w, 0.48));
  }
  // Takes up the height left over when the window is taller than the content, so the sections stay
  // at the top and are not spread apart.
  column->addStretch(1);
  return page;
}

}  // namespace orbilune::app::screens
