/*
 * Turns wheel, drag and button input into one refresh request. Each route ends in refresh, which
 * drops requests until setRefreshing(false) is called. The spinner and button stay outside the
 * layout, so place positions them over the body by hand.
 */
#include "app/widgets/refresh_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::widgets {

namespace {
// Wheel steps further apart than this start a new pull.
constexpr qint64 kWheelGapMs = 600;
constexpr int kSpinner = 28;
}  // namespace

RefreshArea::RefreshArea(QWidget* body, Options options, QWidget* parent)
    : QWidget(parent), body_(body), options_(std::move(options)), spinner_(new ZoLoading(kSpinner, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
  spinner_->hide();
  if (!options_.buttonTooltip.isEmpty()) {
    button_ = new ZoIconBtn(QStringLiteral("refresh"), options_.buttonTooltip, ZoIconBtnVariant::glass, 40, this);
    button_->setObjectName(QStringLiteral("refreshButton"));
    button_->setOnPressed([this] { refresh(); });
  }
  place();
}

void RefreshArea::setRefreshing(bool refreshing) {
  if (refreshing_ == refreshing) return;
  refreshing_ = refreshing;
  spinner_->setVisible(refreshing);
  if (refreshing) spinner_->raise();
}

void RefreshArea::refresh() {
  if (refreshing_) return;
  // Set before the signal: a slot that finishes at once and calls setRefreshing(false) would
  // otherwise leave the spinner on.
  setRefreshing(true);
  emit refreshRequested();
}

void RefreshArea::wheelEvent(QWheelEvent* event) {
  if (!options_.pull || event->angleDelta().y() <= 0) return QWidget::wheelEvent(event);
  // Small steps add up: three of 40 units, each within 600 ms of the last, reach 120 and refresh.
  // A longer pause starts again from 0.
  if (!lastWheel_.isValid() || lastWheel_.elapsed() > kWheelGapMs) wheel_ = 0;
  lastWheel_.start();
  wheel_ += event->angleDelta().y();
  event->accept();
  if (wheel_ >= kPullWheel) {
    wheel_ = 0;
    refresh();
  }
}

void RefreshArea::mousePressEvent(QMouseEvent* event) {
  dragging_ = options_.pull && event->button() == Qt::LeftButton;
  dragFrom_ = event->position().toPoint();
  if (dragging_) return event->accept();
  QWidget::mousePressEvent(event);
}

void RefreshArea::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // A press at y = 100 asks at y = 164; clearing dragging_ then limits one press to one request.
  if (event->position().toPoint().y() - dragFrom_.y() >= kPullDrag) {
    dragging_ = false;
    refresh();
  }
  event->accept();
}

void RefreshArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void RefreshArea::place() {
  // At a width of 400 the spinner starts at x = 186 and the button at x = 348.
  spinner_->setGeometry((width() - kSpinner) / 2, 12, kSpinner, kSpinner);
  if (button_) {
    button_->setGeometry(width() - 40 - 12, 12, 40, 40);
    button_->raise();
  }
}

}  // namespace orbilune::app::widgets
