/*
 * Paints an animated backdrop and, over it, a stack of three layers: a spinner, an error view and
 * the console with its tabs and panels. Data flows one way: the panels' callbacks call the
 * controller, the controller emits changed, and render() reads the controller's state and pushes
 * it into the panels of the active view. The controller therefore has to exist before the panels
 * that capture it, and its signals have to be connected before start() runs. The backdrop runs
 * apart from that flow on its own timer, which starts when it shows and stops when it hides.
 */
#include "app/screens/social_ops_screen.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>

#include <atomic>
#include <utility>

#include "app/core/app_theme.h"
#include "app/screens/console_style.h"
#include "app/screens/data_panels.h"
#include "app/screens/trend_panel.h"
#include "app/models/json_read.h"
#include "app/screens/command_view.h"
#include "app/screens/console_palette.h"
#include "app/providers/app_providers.h"
#include "app/screens/ops_compute.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

namespace palette = console_palette;

using console::withAlpha;

// One switch for every ConsoleBackground in the process, read by tick() and showEvent(). It is
// atomic, so setting it from another thread is not a data race.
std::atomic<bool> gAnimated{true};

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, bool wrap = true) {
  auto* label = new QLabel(text);
  // Server texts are shown as they are, never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

}  // namespace

namespace socialops {

// A framed console card: panel colour, an accent border and wash, a title
// and a few lines of figures. The full panels replace the body lines.
class ConsolePanel : public QFrame {
 public:
  ConsolePanel(const QString& objectName, const QString& title, QColor accent, QWidget* parent = nullptr)
      : QFrame(parent), accent_(std::move(accent)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(18, 18, 18, 18);
    box->setSpacing(8);
    title_ = textLabel(title, core::appFont(17, 700), Qt::white);
    body_ = textLabel({}, core::appFont(13), palette::slate);
    box->addWidget(title_);
    box->addWidget(body_);
  }
  void setLines(const QStringList& lines) { body_->setText(lines.join(QLatin1Char('\n'))); }
  QString text() const { return body_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, palette::panel);
    QLinearGradient wash(r.topLeft(), r.bottomRight());
    wash.setColorAt(0, withAlpha(accent_, 0.10));
    wash.setColorAt(0.5, withAlpha(Qt::white, 0.012));
    wash.setColorAt(1, Qt::transparent);
    p.fillPath(path, wash);
    p.setPen(QPen(withAlpha(accent_, 0.45), 1));
    p.drawPath(path);
    QLinearGradient highlight(r.left() + 18, 0, r.right() - 18, 0);
    highlight.setColorAt(0, Qt::transparent);
    highlight.setColorAt(0.5, accent_);
    highlight.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(r.left() + 18, r.top(), r.width() - 36, 2), highlight);
  }

 private:
  QColor accent_;
  QLabel* title_;
  QLabel* body_;
};

}  // namespace socialops

// --- the background ------------------------------------------------------------------------

ConsoleBackground::ConsoleBackground(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("consoleBackground"));
  // It fills every pixel itself; nothing under it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_.setInterval(kFrameMs);
  connect(&timer_, &QTimer::timeout, this, &ConsoleBackground::tick);
  clock_.start();
}

// Only the flag changes here. A timer that is running notices it at its next tick and stops
// itself, so after switching off at most one more timeout is handled by each background.
void ConsoleBackground::setAnimated(bool animated) { gAnimated = animated; }
bool ConsoleBackground::animated() { return gAnimated; }

// Besides tick(), a caller can fix a frame here. Once the timer is stopped nothing else writes the
// two values, so they hold until the next call. The early return spares a repaint of the whole
// page when neither value moved.
void ConsoleBackground::setValues(qreal progress, qreal pulse) {
  if (progress == progress_ && pulse == pulse_) return;
  progress_ = progress;
  pulse_ = pulse;
  update();
}

void ConsoleBackground::tick() {
  if (!gAnimated) return timer_.stop();
  // Both values come from the time since construction and not from a count of frames, so late or
  // dropped ticks make the motion coarser but not slower. The clock also runs on while the page is
  // hidden, so the motion resumes where the elapsed time puts it.
  const qint64 t = clock_.elapsed();
  // At t = 22500 ms the remainder is 4500, which gives 0.25: a quarter into the second sweep.
  const qreal sweep = qreal(t % kSweepMs) / kSweepMs;
  // Forth and back: 0 → 1 over one period, then 1 → 0.
  const qreal phase = qreal(t % (2 * kPulseMs)) / kPulseMs;
  // At t = 3900 ms phase is 3900 / 2600 = 1.5, past the peak, so pulse is 2 - 1.5 = 0.5 on its way
  // down. Folding it this way keeps pulse within 0 to 1 with no jump at either end.
  setValues(sweep, phase <= 1 ? phase : 2 - phase);
}

void ConsoleBackground::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (gAnimated) timer_.start();
}

void ConsoleBackground::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void ConsoleBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal w = width(), h = height();
  // The layers below are translucent and rely on this solid base. The widget is marked as painting
  // opaquely, so without the fill old pixels could show through.
  p.fillRect(rect(), palette::page);
  // The grid.
  p.setPen(QPen(withAlpha(QColor(0x2A, 0x4B, 0x7A), 0.17), 1));
  for (int x = 0; x < width(); x += 42) p.drawLine(x, 0, x, height());
  for (int y = 0; y < height(); y += 42) p.drawLine(0, y, width(), y);
  // The sweep: one left-to-right profile over the whole canvas; its
  // reference band moves down with the sweep.
  const QRectF band(0, progress_ * h - 120, w, 200);
  QLinearGradient sweep(band.left(), band.top(), band.right(), band.top());
  sweep.setColorAt(0, Qt::transparent);
  // The middle stop's alpha goes from 0.05 at pulse 0 to 0.11 at pulse 1, so it never fades out
  // entirely.
  sweep.setColorAt(0.5, withAlpha(palette::cyan, 0.06 * pulse_ + 0.05));
  sweep.setColorAt(1, Qt::transparent);
  p.fillRect(rect(), sweep);
  // The glow.
  QRadialGradient glow(QPointF(0.82 * w, 0.18 * h), 240);
  glow.setColorAt(0, withAlpha(palette::violet, 0.04 * pulse_ + 0.12));
  glow.setColorAt(1, Qt::transparent);
  p.fillRect(rect(), glow);
  // The page's vertical gradient over it all.
  QLinearGradient shade(0, 0, 0, h);
  // Painted last, so it also dims the grid, the sweep and the glow, most of all at the foot, where
  // its alpha is 0.85. Moving it earlier would leave those layers brighter.
  shade.setColorAt(0, withAlpha(QColor(0x03, 0x08, 0x12), 0.55));
  shade.setColorAt(0.5, withAlpha(QColor(0x08, 0x13, 0x24), 0.96 * 0.6));
  shade.setColorAt(1, withAlpha(QColor(0x02, 0x05, 0x0C), 0.85));
  p.fillRect(rect(), shade);
}

// --- the screen ----------------------------------------------------------------------------

SocialOpsScreen::SocialOpsScreen(core::AppProviders& providers, const navigation::PageNavigation& navigation,
                                 const QString& location, QWidget* parent)
    : QWidget(parent), navigation_(navigation), location_(location) {
  setObjectName(QStringLiteral("SocialOpsScreen"));
  // The auth callback reads the state anew at each call, so a later sign-in or sign-out is seen.
  // It keeps a pointer to the container, which must therefore outlive the controller.
  core::AppProviders* container = &providers;
  // Parented to the screen, which deletes it. The retry, tab and panel callbacks below all reach
  // it through this one pointer.
  controller_ = new SocialOpsController(
      SocialOpsDeps{
          .saas = providers.read(providers::saasServiceProvider),
          .auth = [container] { return container->read(providers::authProvider).state(); },
          .shell = providers.read(providers::desktopShellProvider),
          .files = services::ConsoleFileStore(),
      },
      this);

  background_ = new ConsoleBackground(this);
  // The order of the addWidget calls fixes the indices 0, 1 and 2 that render() and shownLayer()
  // use. A page inserted between them would shift the later ones.
  layers_ = new QStackedWidget(this);

  // 0: the spinner alone.
  auto* spinnerPage = new QWidget;
  auto* spinnerBox = new QVBoxLayout(spinnerPage);
  spinnerBox->addStretch(1);
  spinnerBox->addWidget(new widgets::ZoLoading(40), 0, Qt::AlignCenter);
  spinnerBox->addStretch(1);
  layers_->addWidget(spinnerPage);

  // 1: the error view.
  auto* errorPage = new console::GlowSurface;
  auto* errorOuter = new QVBoxLayout(errorPage);
  errorOuter->setContentsMargins(24, 20, 24, 32);
  errorView_ = new console::ErrorView([this] { controller_->load(); });
  errorOuter->addStretch(1);
  errorOuter->addWidget(errorView_, 0, Qt::AlignHCenter);
  errorOuter->addStretch(2);
  layers_->addWidget(errorPage);

  // 2: the console: tabs and body in a scrolling column.
  auto* content = new console::GlowSurface;
  content->setObjectName(QStringLiteral("opsContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 32);
  column->setSpacing(16);
  tabs_ = new console::OpsViewTabs([this](OpsView view) { controller_->setActiveView(view); });
  column->addWidget(tabs_);
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("opsBody"));
  // The row's direction depends on the width of the body, not of the screen. The body gets its
  // width from the scroll area's layout, so its own resize events are watched instead of relying
  // on resizeEvent().
  body_->installEventFilter(this);
  auto* bodyBox = new QVBoxLayout(body_);
  bodyBox->setContentsMargins(0, 0, 0, 0);
  bodyBox->setSpacing(16);
  // A local copy of the pointer lets the callbacks capture the controller alone and not the
  // screen.
  SocialOpsController* c = controller_;
  hero_ = new console::HeroPanel(console::HeroActions{
      .onSync = [c] { c->refreshTrends(); },
      .onCreateAgents = [c] { c->createDefaultAgents(); },
      .setAutoChain = [c](bool on) { c->setAutoChain(on); },
      .setAutoPrepare = [c](bool on) { c->setAutoPrepare(on); },
      .setAutoPublish = [c](bool on) { c->setAutoPublish(on); },
  });
  trends_ = new console::TrendOpsPanel(console::TrendPanelActions{
      .onModeChanged = [c](TrendConsoleMode mode) { c->setTrendMode(mode); },
      .onTogglePlatform = [c](const QString& id) { c->toggleTrendPlatform(id); },
      .onSelectCategory = [c](const QString& id) { c->selectTrendCategory(id); },
      .onLimitChanged = [c](int64_t limit) { c->setTrendLimit(limit); },
      .onQuery = [c] { c->queryTrendsWithConfig(); },
      .onSync = [c] { c->refreshTrends(); },
      .onGenerate = [c](const Json& trend, const QString& kind) { c->generateFromTrend(trend, kind); },
      .onOpenUrl = [c](const QString& url) { c->openTrendUrl(url); },
  });
  dataDesk_ = new console::DataDeskPanel([c](DataDeskMode mode) { c->setDataDeskMode(mode); });
  metrics_ = new console::MetricStrip;
  advice_ = new console::AIAdvicePanel;
  deck_ = new command::CommandDeck;
  taskCenter_ = new command::TaskCenterPanel;
  signalDeck_ = new console::SignalDeck;
  bodyBox->addWidget(hero_);
  bodyBox->addWidget(trends_);
  bodyBox->addWidget(dataDesk_);
  bodyBox->addWidget(metrics_);
  bodyBox->addWidget(advice_);
  // The row starts without a parent. Adding it to bodyBox hands it and its two panels over to
  // body_, so they need no explicit parent. The stretch factors 6 and 4 share out the spare space
  // along whichever direction is current. With both panels hidden the row counts as empty and
  // takes no room or spacing.
  commandRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  commandRow_->setSpacing(16);
  commandRow_->addWidget(deck_, 6);
  commandRow_->addWidget(taskCenter_, 4);
  bodyBox->addLayout(commandRow_);
  bodyBox->addWidget(signalDeck_);
  column->addWidget(body_);
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // The background shows through the column.
  scroll->viewport()->setAutoFillBackground(false);
  // This has to come after setWidget(), which switches auto-fill on for the widget it is given.
  // Done earlier, it would be undone and the column would cover the backdrop.
  content->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  refresh_ = new widgets::RefreshArea(scroll);
  connect(refresh_, &widgets::RefreshArea::refreshRequested, this, [this] {
    // The area's own refreshing state ends at once and is not held until the load is over. From
    // here on, what shows depends on the controller's loading state through render().
    refresh_->setRefreshing(false);
    controller_->load();
  });
  layers_->addWidget(refresh_);

  // All four connections precede start(), so nothing the controller emits while starting is lost.
  connect(controller_, &SocialOpsController::changed, this, &SocialOpsScreen::render);
  connect(controller_, &SocialOpsController::toast, this, &SocialOpsScreen::showToast);
  connect(controller_, &SocialOpsController::navigate, this, [this](const QString& to) {
    // The go callback may be empty, in which case the request is dropped.
    if (navigation_.go) navigation_.go(to);
  });
  connect(controller_, &SocialOpsController::firstLoadEnded, this, [this] { markLoadedAfterLayout(3); });

  // The backdrop and the stack share one rectangle. Above the stack, this opaque widget would hide
  // everything.
  background_->lower();
  controller_->start();
  controller_->syncViewFromLocation(location_);
  // Covers the case where neither call above emitted changed: without it the stack could stay on
  // its first page whatever the state says.
  render();
}

// Each step costs one pass through the event loop: 3, 2 and 1 each queue a zero timer, and 0 marks
// the page. The count must not be negative, since only zero ends the chain. The timers have this
// screen as context, so a pending step is dropped if the screen goes away.
void SocialOpsScreen::markLoadedAfterLayout(int turns) {
  // The panels the first pass filled are laid out over a few turns (each
  // nested layout asks for the next), and what waits for "loaded" should
  // see them placed.
  if (turns == 0) return widgets::PageLoad::markLoaded(this);
  QTimer::singleShot(0, this, [this, turns] { markLoadedAfterLayout(turns - 1); });
}

// Nothing is rendered from here. The panels follow only when the controller emits changed.
void SocialOpsScreen::setLocation(const QString& location) {
  location_ = location;
  controller_->syncViewFromLocation(location);
}

int SocialOpsScreen::shownLayer() const { return layers_->currentIndex(); }
QString SocialOpsScreen::errorText() const { return errorView_->message(); }
bool SocialOpsScreen::commandSideBySide() const { return commandRow_->direction() == QBoxLayout::LeftToRight; }
void SocialOpsScreen::pullToRefresh() { refresh_->refresh(); }

// The two children overlap on purpose and sit in no layout, so their geometry has to be set by
// hand on each resize.
void SocialOpsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
  layers_->setGeometry(rect());
}

bool SocialOpsScreen::eventFilter(QObject* watched, QEvent* event) {
  // The body already has its new width when its resize event arrives. The event is only observed
  // and passed on, so the body still handles it itself.
  if (watched == body_ && event->type() == QEvent::Resize) placeCommandRow();
  return QWidget::eventFilter(watched, event);
}

void SocialOpsScreen::placeCommandRow() {
  // The limit is inclusive: 1000 px goes side by side, 999 px stacks. The column's margins take 48
  // px, so a column 1040 px wide leaves a body of 992 px and stacks.
  const bool side = body_->width() >= kSideBySideWidth;
  commandRow_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SocialOpsScreen::showToast(const QString& text, bool error) {
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
  // With no host for this screen the message is dropped without a trace.
  if (!host) return;
  widgets::SnackBar bar;
  bar.text = text;
  bar.kind = error ? widgets::SnackKind::error : widgets::SnackKind::success;
  bar.background = error ? palette::toastRed : palette::toastTeal;
  host->show(std::move(bar));
}

// Can run any number of times, since it derives everything from the current state. Loading wins
// over an error, and both return early, leaving the console panels with their former inputs until
// a later pass gets through.
void SocialOpsScreen::render() {
  const SocialOpsState& s = controller_->state();
  if (s.loading) {
    layers_->setCurrentIndex(0);
    return;
  }
  if (s.error) {
    errorView_->setMessage(*s.error);
    layers_->setCurrentIndex(1);
    return;
  }
  // While the layer is still hidden the tabs take their look at once.
  tabs_->setView(s.activeView);
  layers_->setCurrentIndex(2);


  // The trends view shows its own panel alone. The data view shows the data desk with the metrics,
  // advice and signal deck, and the command view swaps the data desk for the hero, deck and task
  // centre.
  const bool command = s.activeView == OpsView::command;
  const bool trends = s.activeView == OpsView::trends;
  const bool data = s.activeView == OpsView::data;
  hero_->setVisible(command);
  trends_->setVisible(trends);
  dataDesk_->setVisible(data);
  metrics_->setVisible(!trends);
  advice_->setVisible(!trends);
  deck_->setVisible(command);
  taskCenter_->setVisible(command);
  signalDeck_->setVisible(!trends);

  // Only panels of the active view are fed. A hidden one keeps stale inputs, so each change of
  // view needs a render() to bring it up to date. A panel made visible above needs a matching
  // branch from here on.
  if (command) {
    hero_->setInputs({.summary = s.summary,
                      .busy = s.busy,
                      .autoChain = s.autoChain,
                      .autoPrepare = s.autoPrepare,
                      .autoPublish = s.autoPublish});
  }
  if (trends) {
    trends_->setInputs({.sourceStatus = s.trendSourceStatus,
                        .trends = s.trends,
                        .distribution = s.trendDistribution,
                        .opsData = ops::buildTrendOpsData(s.trends),
                        .mode = s.trendMode,
                        .config = s.trendConfig,
                        .busy = s.busy});
  }

  // The desk's figures are derived afresh from accounts, jobs and trends on each pass, so no
  // cached copy can fall behind the state.
  if (data) dataDesk_->setInputs(ops::buildDataDeskData(s.platformAccounts, s.publishJobs, s.trends), s.dataDeskMode);
  if (!trends) {
    metrics_->setInputs(s.summary, s.publishJobs, s.platformAccounts, s.trendSourceConfigured());
    advice_->setInputs(s.aiAdvice);
    signalDeck_->setInputs({.route = s.copywritingRoute,
                            .roles = s.agentRoles,
                            .accounts = s.platformAccounts.size(),
                            .brands = s.brands.size(),
                            .summary = s.summary});
  }
  if (command) {
    // The deck and the task centre get their callbacks along with the data on each pass, unlike
    // the hero and trends panels, which got theirs once at construction.
    deck_->setInputs({.messages = s.chatMessages,
                      .sessions = s.chatSessions,
                      .activeSessionId = s.activeChatSessionId,
                      .summary = s.summary,
                      .jobs = s.publishJobs,
                      .busy = s.busy,
                      .onCommand = [this](const QString& text) { controller_->handleCommandSubmit(text); },
                      .onSelectSession = [this](const QString& id) { controller_->selectChatSession(id); }});
    taskCenter_->setInputs({.summary = s.summary,
                            .jobs = s.publishJobs,
                            .sourceConfigured = s.trendSourceConfigured(),
                            .autoChain = s.autoChain,
                            .busy = s.busy,
                            .onPrepare = [this](const Json& job) { controller_->preparePublish(job); },
                            .onApprove = [this](const Json& job) { controller_->approvePublish(job); },
                            .onCopy = [this](const Json& job) { controller_->copyPackage(job); }});
  }
}

}  // namespace orbilune::app::screens
