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

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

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

QString count(int64_t n) { return QString::number(n); }

QString textOf(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? QString() : models::textForm(*it);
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

// One view tab: a rounded box, cyan when selected.
class ViewTab : public QWidget {
 public:
  ViewTab(const QString& label, std::function<void()> press, QWidget* parent = nullptr)
      : QWidget(parent), label_(label), press_(press) {
    setObjectName(QStringLiteral("opsViewTab"));
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
    widgets::makeAccessible(this, {.role = QAccessible::PageTab,
                                   .press = std::move(press),
                                   .name = [this] { return label_; },
                                   .checked = [this] { return selected_; }});
  }
  QString label() const { return label_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    widgets::notifyStateChanged(this);
    update();
  }
  QSize sizeHint() const override { return {168, 44}; }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    // Space and Enter press it through makeAccessible; a click does too.
    if (press_) press_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(selected_ ? palette::cyan : palette::line, 1));
    p.setBrush(selected_ ? withAlpha(palette::cyan, 0.14) : palette::card);
    p.drawRoundedRect(r, 10, 10);
    if (hasFocus()) {
      p.setPen(QPen(withAlpha(palette::cyan, 0.8), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 8, 8);
    }
    p.setFont(core::appFont(14, 600));
    p.setPen(selected_ ? Qt::white : palette::slate);
    p.drawText(r, Qt::AlignCenter, label_);
  }

 private:
  QString label_;
  std::function<void()> press_;
  bool selected_ = false;
};

// The three view tabs, wrapping under 560 into one column.
class ViewTabs : public QWidget {
 public:
  static constexpr int kStackWidth = 560;

  ViewTabs(std::function<void(OpsView)> select, QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("opsViewTabs"));
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(10);
    const std::pair<OpsView, QString> views[] = {{OpsView::command, QStringLiteral("运营指挥")},
                                                 {OpsView::trends, QStringLiteral("热点总控")},
                                                 {OpsView::data, QStringLiteral("数据台")}};
    for (const auto& [view, label] : views) {
      auto* tab = new ViewTab(label, [select, view] { select(view); });
      tab->setFixedWidth(168);
      tabs_.push_back({view, tab});
      box_->addWidget(tab);
    }
    box_->addStretch(1);
  }
  void setView(OpsView view) {
    for (auto& [v, tab] : tabs_) tab->setSelected(v == view);
  }
  ViewTab* tab(OpsView view) const {
    for (const auto& [v, tab] : tabs_) {
      if (v == view) return tab;
    }
    return nullptr;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const bool stack = event->size().width() < kStackWidth;
    box_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (auto& [v, tab] : tabs_) {
      if (stack) {
        tab->setMinimumWidth(0);
        tab->setMaximumWidth(QWIDGETSIZE_MAX);
      } else {
        tab->setFixedWidth(168);
      }
    }
  }

 private:
  QBoxLayout* box_;
  std::vector<std::pair<OpsView, ViewTab*>> tabs_;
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

void ConsoleBackground::setAnimated(bool animated) { gAnimated = animated; }
bool ConsoleBackground::animated() { return gAnimated; }

void ConsoleBackground::setValues(qreal progress, qreal pulse) {
  if (progress == progress_ && pulse == pulse_) return;
  progress_ = progress;
  pulse_ = pulse;
  update();
}

void ConsoleBackground::tick() {
  if (!gAnimated) return timer_.stop();
  const qint64 t = clock_.elapsed();
  const qreal sweep = qreal(t % kSweepMs) / kSweepMs;
  // Forth and back: 0 → 1 over one period, then 1 → 0.
  const qreal phase = qreal(t % (2 * kPulseMs)) / kPulseMs;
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
  core::AppProviders* container = &providers;
  controller_ = new SocialOpsController(
      SocialOpsDeps{
          .saas = providers.read(providers::saasServiceProvider),
          .auth = [container] { return container->read(providers::authProvider).state(); },
          .shell = providers.read(providers::desktopShellProvider),
          .files = services::ConsoleFileStore(),
      },
      this);

  background_ = new ConsoleBackground(this);
  layers_ = new QStackedWidget(this);

  // 0: the spinner alone.
  auto* spinnerPage = new QWidget;
  auto* spinnerBox = new QVBoxLayout(spinnerPage);
  spinnerBox->addStretch(1);
  spinnerBox->addWidget(new widgets::ZoLoading(40), 0, Qt::AlignCenter);
  spinnerBox->addStretch(1);
  layers_->addWidget(spinnerPage);

  // 1: the error view.
  auto* errorPage = new QWidget;
  auto* errorOuter = new QVBoxLayout(errorPage);
  errorOuter->setContentsMargins(24, 20, 24, 32);
  auto* errorPanel = new socialops::ConsolePanel(QStringLiteral("opsErrorView"), QStringLiteral("控制台加载失败"),
                                                 palette::pink);
  errorPanel->setMaximumWidth(640);
  errorText_ = textLabel({}, core::appFont(14), palette::slate);
  errorText_->setObjectName(QStringLiteral("opsErrorText"));
  errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* retry = new widgets::ZoButton(QStringLiteral("重试"));
  retry->setObjectName(QStringLiteral("opsRetry"));
  retry->setIcon(QStringLiteral("refresh"));
  retry->setOnPressed([this] { controller_->load(); });
  errorPanel->layout()->addWidget(errorText_);
  errorPanel->layout()->addWidget(retry);
  errorOuter->addStretch(1);
  errorOuter->addWidget(errorPanel, 0, Qt::AlignHCenter);
  errorOuter->addStretch(2);
  layers_->addWidget(errorPage);

  // 2: the console: tabs and body in a scrolling column.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("opsContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 32);
  column->setSpacing(16);
  tabs_ = new socialops::ViewTabs([this](OpsView view) { controller_->setActiveView(view); });
  column->addWidget(tabs_);
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("opsBody"));
  body_->installEventFilter(this);
  auto* bodyBox = new QVBoxLayout(body_);
  bodyBox->setContentsMargins(0, 0, 0, 0);
  bodyBox->setSpacing(16);
  hero_ = new socialops::ConsolePanel(QStringLiteral("opsHeroPanel"), QStringLiteral("自媒体指挥台"), palette::cyan);
  trends_ = new socialops::ConsolePanel(QStringLiteral("opsTrendPanel"), QStringLiteral("热点总控"), palette::pink);
  dataDesk_ = new socialops::ConsolePanel(QStringLiteral("opsDataDeskPanel"), QStringLiteral("数据台"), palette::blue);
  metrics_ = new socialops::ConsolePanel(QStringLiteral("opsMetricStrip"), QStringLiteral("关键指标"), palette::cyan);
  advice_ = new socialops::ConsolePanel(QStringLiteral("opsAdvicePanel"), QStringLiteral("AI 运营建议"), palette::green);
  deck_ = new command::CommandDeck;
  taskCenter_ = new command::TaskCenterPanel;
  signalDeck_ = new socialops::ConsolePanel(QStringLiteral("opsSignalDeck"), QStringLiteral("信号与角色"), palette::violet);
  bodyBox->addWidget(hero_);
  bodyBox->addWidget(trends_);
  bodyBox->addWidget(dataDesk_);
  bodyBox->addWidget(metrics_);
  bodyBox->addWidget(advice_);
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
  content->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  refresh_ = new widgets::RefreshArea(scroll);
  connect(refresh_, &widgets::RefreshArea::refreshRequested, this, [this] {
    refresh_->setRefreshing(false);
    controller_->load();
  });
  layers_->addWidget(refresh_);

  connect(controller_, &SocialOpsController::changed, this, &SocialOpsScreen::render);
  connect(controller_, &SocialOpsController::toast, this, &SocialOpsScreen::showToast);
  connect(controller_, &SocialOpsController::navigate, this, [this](const QString& to) {
    if (navigation_.go) navigation_.go(to);
  });
  connect(controller_, &SocialOpsController::firstLoadEnded, this, [this] { widgets::PageLoad::markLoaded(this); });

  background_->lower();
  controller_->start();
  controller_->syncViewFromLocation(location_);
  render();
}

void SocialOpsScreen::setLocation(const QString& location) {
  location_ = location;
  controller_->syncViewFromLocation(location);
}

int SocialOpsScreen::shownLayer() const { return layers_->currentIndex(); }
QString SocialOpsScreen::errorText() const { return errorText_->text(); }
bool SocialOpsScreen::commandSideBySide() const { return commandRow_->direction() == QBoxLayout::LeftToRight; }
void SocialOpsScreen::pullToRefresh() { refresh_->refresh(); }

void SocialOpsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
  layers_->setGeometry(rect());
}

bool SocialOpsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) placeCommandRow();
  return QWidget::eventFilter(watched, event);
}

void SocialOpsScreen::placeCommandRow() {
  const bool side = body_->width() >= kSideBySideWidth;
  commandRow_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SocialOpsScreen::showToast(const QString& text, bool error) {
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
  if (!host) return;
  widgets::SnackBar bar;
  bar.text = text;
  bar.kind = error ? widgets::SnackKind::error : widgets::SnackKind::success;
  bar.background = error ? palette::toastRed : palette::toastTeal;
  host->show(std::move(bar));
}

void SocialOpsScreen::render() {
  const SocialOpsState& s = controller_->state();
  if (s.loading) {
    layers_->setCurrentIndex(0);
    return;
  }
  if (s.error) {
    errorText_->setText(*s.error);
    layers_->setCurrentIndex(1);
    return;
  }
  layers_->setCurrentIndex(2);
  tabs_->setView(s.activeView);

  const Json desk = ops::buildDataDeskData(s.platformAccounts, s.publishJobs, s.trends);
  const Json trend = ops::buildTrendOpsData(s.trends);
  const Json& overview = desk["overview"];
  const Json& summary = s.summary;
  auto at = [](const Json& obj, const char* key) { return count(ops::numAt(obj, key)); };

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

  hero_->setLines({QStringLiteral("待审 %1 · 待发 %2 · 待回 %3")
                       .arg(at(summary, "pending_review"), at(summary, "scheduled_jobs"),
                            at(summary, "pending_replies"))});

  QStringList trendLines{
      QStringLiteral("候选热点 %1 条 · 渠道 %2 · 每次 %3 条")
          .arg(count(qsizetype(s.trends.size())), s.trendConfig.platforms.join(QStringLiteral(" / ")),
               count(s.trendConfig.limit)),
      s.trendSourceConfigured() ? QStringLiteral("中心热点库已接入") : QStringLiteral("还没有接入中心热点库")};
  const Json& live = trend["live"];
  for (size_t i = 0; i < live.size() && i < 5; ++i) {
    const Json& forecast = trend["predictions"][i];
    trendLines << QStringLiteral("%1 · 热度 %2 · %3")
                      .arg(textOf(live[i], "title"), at(live[i], "heat_score"), textOf(forecast, "forecast_label"));
  }
  trends_->setLines(trendLines);

  QStringList deskLines{QStringLiteral("浏览 %1 · 互动 %2 · 线索 %3 · 热度 %4")
                            .arg(at(overview, "views"), at(overview, "engagements"), at(overview, "leads"),
                                 at(overview, "total_heat"))};
  deskLines << QStringLiteral("平台 %1 个 · 账号 %2 个")
                   .arg(count(qsizetype(desk["by_platform"].size())), count(qsizetype(desk["by_account"].size())));
  dataDesk_->setLines(deskLines);

  metrics_->setLines({QStringLiteral("发布任务 %1 · 平台账号 %2 · 热点源 %3")
                          .arg(count(qsizetype(s.publishJobs.size())), count(qsizetype(s.platformAccounts.size())),
                               s.trendSourceConfigured() ? QStringLiteral("已接入") : QStringLiteral("未接入"))});
  advice_->setLines({QStringLiteral("建议 %1 条").arg(count(qsizetype(s.aiAdvice.size())))});
  if (command) {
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
  signalDeck_->setLines({QStringLiteral("品牌 %1 · 角色 %2 · 账号 %3")
                             .arg(count(qsizetype(s.brands.size())), count(qsizetype(s.agentRoles.size())),
                                  count(qsizetype(s.platformAccounts.size())))});
}

}  // namespace orbilune::app::screens
