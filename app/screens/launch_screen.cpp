/*
 * Builds the launch page and keeps it in step with its controller. The constructor creates the
 * controller and the widgets once, then starts an 800 ms fade; after that rebuild() reads the
 * backend and busy state from the controller and chooses between the unavailable panel, the
 * spinner and the launch button. User actions go the other way: launch and retry call the
 * controller, whose leave signal ends in the go_ callback, while the sign-in button calls go_
 * directly. rebuild() runs on each controller change and again when the fade ends, because marking
 * the page loaded depends on both.
 */
#include "app/screens/launch_screen.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/widgets/icons.h"
#include "app/widgets/page_load.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

namespace {

// The background lookFor() picks when the launch button has no handler and is not busy.
const QColor kNearWhite{0xF1, 0xF5, 0xF9};

// The 80 by 80 product tile: a blue-to-violet gradient with the hub glyph.
class LaunchMark : public QWidget {
 public:
  LaunchMark() { setFixedSize(80, 80); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs corner to corner, so the 80 here, in the tile path, in the icon box and in
    // setFixedSize must change together.
    QLinearGradient g(0, 0, 80, 80);
    g.setColorAt(0, core::AppColors::primaryBlue);
    g.setColorAt(1, core::AppColors::accentViolet);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, 80, 80), 20, 20);
    p.fillPath(tile, g);
    widgets::paintIcon(p, QRectF(0, 0, 80, 80), QStringLiteral("hub"), core::AppColors::white, 40);
  }
};

// Without a parent the label belongs to nobody until the caller adds it to a layout that sits on a
// widget. The colour goes through name(), which writes #rrggbb, so an alpha in the argument is
// dropped.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  // The app's style sheet sets label colours, so a palette would not show.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
  return l;
}

// Clamping lets applyFades() pass progress outside 0 to 1: a part that has not begun stays at 0
// and a finished one stays at 1.
qreal easeOut(qreal t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0)); }

}  // namespace

LaunchButton::LaunchButton(QWidget* parent) : ZoControl(12, parent), spinner_(new widgets::ZoLoading(20, this)) {
  setObjectName(QStringLiteral("launchButton"));
  setFixedSize(200, 44);
  setCursor(Qt::PointingHandCursor);
  // Centres the spinner by hand, which holds because the button's size is fixed. A spinner 20
  // pixels wide and high lands at x = 90, y = 12.
  spinner_->move((200 - spinner_->width()) / 2, (44 - spinner_->height()) / 2);
  spinner_->hide();
  refresh();
}

// Taps need no separate blocking here: enabledNow() is false while busy_ is set, and acceptsTap()
// returns it. busy_ must change before refresh(), since lookFor() and paintContent() read it.
void LaunchButton::setBusy(bool busy) {
  busy_ = busy;
  spinner_->setVisible(busy);
  refresh();
}

widgets::ZoLook LaunchButton::lookFor() const {
  widgets::ZoLook look;
  const bool enabled = enabledNow();
  // busy_ is tested first because enabledNow() is also false during a launch; without it a busy
  // button would take the disabled background instead of the dark blue one.
  look.background = busy_ || (enabled && hovered_) ? core::AppColors::deepBlue
                    : enabled                      ? core::AppColors::primaryBlue
                                                   : kNearWhite;
  look.foreground = core::AppColors::white;
  // The glow marks a button that can be pressed, and its blur grows from 12 to 16 on hover. A busy
  // or handlerless button gets no shadow.
  if (enabled) {
    QColor glow = core::AppColors::primaryBlue;
    glow.setAlphaF(0.4);
    look.shadows = {core::BoxShadow{.color = glow, .offset = QPointF(0, 4), .blurRadius = hovered_ ? 16.0 : 12.0}};
  }
  look.scale = pressed_ && enabled ? 0.98 : 1;
  return look;
}

void LaunchButton::paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) {
  if (busy_) return;  // the spinner child shows instead
  painter.setPen(look.foreground);
  painter.setFont(core::appFont(16, 600));
  painter.drawText(box, Qt::AlignCenter, QStringLiteral("启动Velmora"));
}

// The controller is a child of the page and is deleted with it. Widgets made without a parent are
// adopted once their layouts are attached.
LaunchScreen::LaunchScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      go_(std::move(go)),
      controller_(new LaunchController(providers.read(providers::backendRuntimeProvider),
                                       providers.read(providers::sessionRestoreServiceProvider),
                                       providers.read(providers::authProvider), this)) {
  setObjectName(QStringLiteral("LaunchScreen"));
  const core::AppTheme theme = core::AppTheme::dark();

  auto* markBlock = new QWidget;
  auto* markLayout = new QVBoxLayout(markBlock);
  markLayout->setContentsMargins(0, 0, 0, 0);
  markLayout->setSpacing(12);
  markLayout->addWidget(new LaunchMark, 0, Qt::AlignHCenter);
  auto* title = label(QStringLiteral("Velmora"), core::appFont(32, 700), core::AppColors::primaryText);
  title->setObjectName(QStringLiteral("launchTitle"));
  markLayout->addWidget(title, 0, Qt::AlignHCenter);
  markLayout->addWidget(label(QStringLiteral("客户交付工作区 + 本地 Connector"), theme.text.bodyMedium,
                              core::AppColors::secondaryText),
                        0, Qt::AlignHCenter);
  // setGraphicsEffect() hands the effect to the widget, which deletes it. Placed on the block, it
  // fades the tile, title and subtitle as one.
  logoOpacity_ = new QGraphicsOpacityEffect(markBlock);
  markBlock->setGraphicsEffect(logoOpacity_);

  // The panel shown while the service is unavailable.
  panel_ = new QFrame;
  // rebuild() styles the panel through this object name. QLabel derives from QFrame, so a rule on
  // plain QFrame would also draw the border around the labels inside.
  panel_->setObjectName(QStringLiteral("backendPanel"));
  panel_->setFixedWidth(420);
  auto* panelLayout = new QVBoxLayout(panel_);
  panelLayout->setContentsMargins(20, 16, 20, 16);
  panelLayout->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  panelIcon_ = new QLabel;
  panelIcon_->setFixedSize(20, 20);
  panelTitle_ = label(QString(), theme.text.titleMedium, core::AppColors::primaryText);
  panelTitle_->setObjectName(QStringLiteral("backendTitle"));
  heading->addWidget(panelIcon_);
  heading->addWidget(panelTitle_, 1);
  panelLayout->addLayout(heading);
  panelBody_ = label(QString(), theme.text.bodyMedium, core::AppColors::primaryText);
  panelBody_->setObjectName(QStringLiteral("backendBody"));
  panelBody_->setWordWrap(true);
  panelLayout->addWidget(panelBody_);
  panelPath_ = label(QString(), theme.text.bodySmall, core::AppColors::secondaryText);
  panelPath_->setObjectName(QStringLiteral("backendPath"));
  panelPath_->setWordWrap(true);
  panelPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panelLayout->addWidget(panelPath_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  retry_ = new widgets::ZoButton(QStringLiteral("重试启动"));
  retry_->setObjectName(QStringLiteral("retryBackend"));
  retry_->setIcon(QStringLiteral("refresh"));
  toSignIn_ = new widgets::ZoOutlineButton(QStringLiteral("先去登录页"), QStringLiteral("login"));
  toSignIn_->setObjectName(QStringLiteral("toSignIn"));
  // This handler is set once and never cleared, unlike the one on retry_, so the sign-in page
  // stays reachable while the local service is still starting.
  toSignIn_->setOnPressed([this] { go_(QStringLiteral("/welcome")); });
  buttons->addWidget(retry_);
  buttons->addWidget(toSignIn_);
  buttons->addStretch();
  panelLayout->addLayout(buttons);

  launchButton_ = new LaunchButton;
  launchButton_->setOnPressed([this] { controller_->launch(); });
  spinnerBox_ = new QWidget;
  spinnerBox_->setObjectName(QStringLiteral("launchSpinner"));
  // Same size as the launch button, so swapping one for the other in rebuild() does not move the
  // status line.
  spinnerBox_->setFixedSize(200, 44);
  auto* spinner = new widgets::ZoLoading(20, spinnerBox_);
  spinner->move((200 - spinner->width()) / 2, (44 - spinner->height()) / 2);

  statusLine_ = label(QString(), theme.text.bodySmall, core::AppColors::secondaryText);
  statusLine_->setObjectName(QStringLiteral("launchStatus"));
  auto* version = label(QStringLiteral("V2.1"), theme.text.labelSmall, core::AppColors::secondaryText);

  auto* rest = new QWidget;
  auto* restLayout = new QVBoxLayout(rest);
  restLayout->setContentsMargins(0, 0, 0, 0);
  restLayout->setSpacing(20);
  restLayout->addWidget(panel_, 0, Qt::AlignHCenter);
  restLayout->addWidget(launchButton_, 0, Qt::AlignHCenter);
  restLayout->addWidget(spinnerBox_, 0, Qt::AlignHCenter);
  restLayout->addWidget(statusLine_, 0, Qt::AlignHCenter);
  restOpacity_ = new QGraphicsOpacityEffect(rest);
  rest->setGraphicsEffect(restOpacity_);

  // The two stretches share the free height, which centres the mark and controls and leaves the
  // version at the bottom edge.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(40);
  layout->addStretch();
  layout->addWidget(markBlock, 0, Qt::AlignHCenter);
  layout->addWidget(rest, 0, Qt::AlignHCenter);
  layout->addStretch();
  layout->addWidget(version, 0, Qt::AlignHCenter);
  // The version fades in with the rest.
  auto* versionOpacity = new QGraphicsOpacityEffect(version);
  version->setGraphicsEffect(versionOpacity);

  fade_ = new QVariantAnimation(this);
  // The animation itself runs linearly; the curve and the overlap of the two parts come from
  // applyFades().
  fade_->setDuration(800);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  // applyFades() must run first, because the version copies the opacity it has just given to the
  // rest.
  connect(fade_, &QVariantAnimation::valueChanged, this, [this, versionOpacity](const QVariant& v) {
    applyFades(v.toReal());
    versionOpacity->setOpacity(restOpacity_->opacity());
  });
  connect(fade_, &QVariantAnimation::finished, this, [this, versionOpacity] {
    // Fully shown: paint without the effects (the controls' own shadows stay crisp).
    logoOpacity_->setEnabled(false);
    restOpacity_->setEnabled(false);
    versionOpacity->setEnabled(false);
    // The animation is already Stopped when finished is emitted, so this call can mark the page
    // loaded. If the service settled during the fade, there may be no later change to do it.
    rebuild();
  });
  // A new opacity effect starts at 0.7, so the effects are set to 0 before the first paint to
  // avoid a flash of half-visible content.
  applyFades(0);
  versionOpacity->setOpacity(0);
  fade_->start();

  connect(controller_, &LaunchController::changed, this, &LaunchScreen::rebuild);
  // A page the router has already replaced (a restored session makes it anew)
  // no longer decides where the app goes.
  connect(controller_, &LaunchController::leave, this, [this](const QString& to) {
    if (core::isAttached(this)) go_(to);
  });
  // Fills in the first state. It has to come last, as rebuild() reads fade_, the controller and
  // the panel widgets.
  rebuild();
}

bool LaunchScreen::busy() const { return controller_->state().busy; }

// Maps linear progress to two overlapping fades: the mark runs from 0 to 480 ms and the rest from
// 400 to 800 ms. At t = 0.75 the mark is clamped to 1, while the rest is halfway, which the cubic
// curve turns into 0.875.
void LaunchScreen::applyFades(qreal t) {
  logoOpacity_->setOpacity(easeOut(t / 0.6));
  restOpacity_->setOpacity(easeOut((t - 0.5) / 0.5));
}

// Derives the whole display from the controller's current state, so it can be called at any time
// and repeatedly. Exactly one of panel, spinner and launch button is left visible, and
// unavailability wins over busy.
void LaunchScreen::rebuild() {
  if (!core::isAttached(this)) return;
  const services::BackendRuntimeState& s = controller_->backend();
  const bool busy = controller_->state().busy;
  const bool unavailable = controller_->serverUnavailable();
  // Loaded once shown in full with the server's outcome (or no start yet).
  if (fade_->state() == QAbstractAnimation::Stopped && !s.isStarting) widgets::PageLoad::markLoaded(this);
  panel_->setVisible(unavailable);
  launchButton_->setVisible(!unavailable && !busy);
  spinnerBox_->setVisible(!unavailable && busy);
  statusLine_->setText(unavailable ? QStringLiteral("需要本地服务后才能进入正式交付工作区")
                                   : QStringLiteral("本地运行 · 正式客户交付工作区"));
  // While the panel is hidden its texts and retry handler may be out of date; they are refreshed
  // here in the same call that shows it, before the next paint.
  if (!unavailable) return;
  const QColor border = s.hasError() ? core::AppColors::errorRed : core::AppColors::warningAmber;
  QColor fill = border;
  // An 8% tint of the border colour. HexArgb is needed to keep the alpha, giving #14rrggbb,
  // whereas plain name() would yield a solid fill.
  fill.setAlphaF(0.08);
  panel_->setStyleSheet(QStringLiteral("QFrame#backendPanel { border: 1px solid %1; border-radius: 12px; background: %2; }")
                            .arg(border.name(), fill.name(QColor::HexArgb)));
  const QString icon = s.isStarting ? QStringLiteral("sync") : QStringLiteral("warning_amber");
  panelIcon_->setPixmap(widgets::makeIcon(icon, border, 20).pixmap(20, 20));
  panelTitle_->setText(s.isStarting ? QStringLiteral("正在连接本地服务") : QStringLiteral("本地服务未启动"));
  panelBody_->setText(s.isStarting ? QStringLiteral("正在查找或启动本地后端服务，启动完成后会自动恢复会话并进入正式交付工作区。")
                                   : s.message);
  panelPath_->setText(s.binaryPath);
  // The path is shown just for an error that has one, so neither a start in progress without an
  // error nor an empty path leaves a blank row.
  panelPath_->setVisible(s.hasError() && !s.binaryPath.isEmpty());
  retry_->setLabel(s.isStarting ? QStringLiteral("正在重试") : QStringLiteral("重试启动"));
  // The handler is removed during a start or a launch, so a press then cannot begin a second retry
  // on top of the running one.
  if (!s.isStarting && !busy) {
    retry_->setOnPressed([this] { controller_->retryBackend(); });
  } else {
    retry_->setOnPressed({});
  }
}

}  // namespace orbilune::app::screens
