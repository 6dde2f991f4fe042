/*
 * Watches the host through an event filter and passes each new width to the callback. The first
 * call comes from inside the constructor, so whatever the callback touches must exist by then.
 */
#include "app/widgets/width_layout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <utility>

namespace orbilune::app::widgets {

WidthLayout::WidthLayout(QWidget* host, std::function<void(int)> relayout)
    : QObject(host), host_(host), relayout_(std::move(relayout)) {
  host->installEventFilter(this);
  follow(host->width());
}

bool WidthLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) {
    follow(static_cast<QResizeEvent*>(event)->size().width());
  }
  return QObject::eventFilter(watched, event);
}

void WidthLayout::follow(int width) {
  // Drops height-only resizes. The width is stored before the callback, so a resize to the same
  // width from within it does not recurse.
  if (width == width_) return;
  width_ = width;
  relayout_(width);
}

}  // namespace orbilune::app::widgets
