/*
 * Shows messages one at a time at the bottom of a window. show queues a bar and next turns the
 * front one into a SnackBarView. A timeout, the action, the close button and a replacing bar all
 * end in dismissCurrent, which removes the view and calls next again. The host is a named child of
 * its window, which is how of finds it.
 */
#include "app/widgets/snack_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/zo_icon_btn.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {
constexpr int kMargin = 24;
constexpr int kMaxWidth = 560;
}  // namespace

SnackBarHost::SnackBarHost(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("snackBarHost"));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SnackBarHost::dismissCurrent);
  window_->installEventFilter(this);
}

SnackBarHost* SnackBarHost::of(const QWidget* widget) {
  for (const QWidget* w = widget ? widget->window() : nullptr; w;
       w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (auto* host = w->findChild<SnackBarHost*>(QStringLiteral("snackBarHost"), Qt::FindDirectChildrenOnly)) {
      return host;
    }
  }
  return nullptr;
}

void SnackBarHost::show(SnackBar bar) {
  if (bar.replaceCurrent && view_) {
    // Put in front so that the next() inside dismissCurrent picks it first: with A on screen and
    // B, C waiting, a replacing D gives D, B, C.
    queue_.push_front(std::move(bar));
    dismissCurrent();
    return;
  }
  queue_.push_back(std::move(bar));
  if (!view_) next();
}

void SnackBarHost::dismissCurrent() {
  timer_.stop();
  if (!view_) return;
  SnackBarView* gone = view_;
  // Cleared before hidden is raised, so a slot that calls show there can bring up a bar at once;
  // the next() below then finds view_ set and returns.
  view_ = nullptr;
  const QString text = gone->text();
  gone->hide();
  // Deferred because this call can come from the view's own dismissed signal, while its button
  // handler is still running.
  gone->deleteLater();
  emit hidden(text);
  next();
}

void SnackBarHost::next() {
  if (view_ || queue_.empty()) return;
  SnackBar bar = std::move(queue_.front());
  queue_.pop_front();
  auto* view = new SnackBarView(bar, window_);
  view_ = view;
  connect(view, &SnackBarView::dismissed, this, [this, view] {
    // An action may itself replace the bar before its view raises dismissed. The check keeps that
    // late signal from closing the new bar.
    if (view_ == view) dismissCurrent();
  });
  place();
  view->show();
  view->raise();
  QAccessibleEvent alert(view, QAccessible::Alert);
  raiseAccessibilityEvent(alert);
  // Without a duration the timer stays stopped, as dismissCurrent left it.
  if (bar.duration) timer_.start(*bar.duration);
  emit shown(bar.text);
}

void SnackBarHost::place() {
  if (!view_) return;
  // A window 1000 wide gives the full 560, one of 500 gives 452, and one of 150 falls back to the
  // floor of 120.
  const int width = std::min(kMaxWidth, window_->width() - 2 * kMargin);
  view_->setFixedWidth(std::max(120, width));
  // The wrapped text makes the height depend on the width, so the width has to be fixed first.
  const int height = view_->heightForWidth(view_->width()) > 0 ? view_->heightForWidth(view_->width())
                                                                : view_->sizeHint().height();
  view_->resize(view_->width(), height);
  view_->move((window_->width() - view_->width()) / 2, window_->height() - kMargin - view_->height());
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) place();
  return QObject::eventFilter(watched, event);
}

void showSnackBar(const QWidget* on, const QString& text, SnackKind kind) {
  // Without a host the message is dropped silently.
  if (SnackBarHost* host = SnackBarHost::of(on)) host->show(SnackBar{.text = text, .kind = kind});
}

// Keeps its own copy of the bar, since the accessible name and the action read it after the one in
// next() is gone.
SnackBarView::SnackBarView(const SnackBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  setObjectName(QStringLiteral("snackBar"));
  makeAccessible(this, ControlAccess{.role = QAccessible::AlertMessage, .name = [this] { return bar_.text; }});
  setAttribute(Qt::WA_StyledBackground, false);
  const QColor fg = bar_.kind == SnackKind::neutral ? AppColors::primaryText : AppColors::white;
  auto* label = new QLabel(bar_.text);
  label->setObjectName(QStringLiteral("snackBarText"));
  // Texts carry paths and ids from outside: never read them as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(core::appFont(14));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(12);
  row->addWidget(label, 1);
  if (!bar_.actionLabel.isEmpty()) {
    auto* action = new QPushButton(bar_.actionLabel);
    action->setObjectName(QStringLiteral("snackBarAction"));
    action->setProperty("variant", QStringLiteral("text"));
    action->setCursor(Qt::PointingHandCursor);
    if (bar_.kind != SnackKind::neutral) action->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    connect(action, &QPushButton::clicked, this, [this] {
      if (bar_.onAction) bar_.onAction();
      emit dismissed();
    });
    row->addWidget(action);
  }
  if (!bar_.duration) {
    auto* close = new ZoIconBtn(QStringLiteral("close"), QStringLiteral("关闭"), ZoIconBtnVariant::ghost, 32);
    close->setObjectName(QStringLiteral("snackBarClose"));
    if (bar_.kind != SnackKind::neutral) close->setColor(AppColors::white);
    close->setOnPressed([this] { emit dismissed(); });
    row->addWidget(close);
  }
}

QColor SnackBarView::background() const {
  // This replaces only the panel's colour; the text colour still follows the kind.
  if (bar_.background) return *bar_.background;
  switch (bar_.kind) {
    case SnackKind::success: return AppColors::successGreen;
    case SnackKind::error: return AppColors::errorRed;
    case SnackKind::neutral: break;
  }
  return AppColors::raisedSurface;
}

void SnackBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the 1 px border inside the widget, so its outer half is not
  // clipped.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, background());
  p.strokePath(path, QPen(AppColors::border, 1));
}

}  // namespace orbilune::app::widgets
