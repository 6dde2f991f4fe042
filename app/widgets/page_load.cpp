/*
 * Keeps a one-time flag and signal in a named child of the page, so the code that marks and the
 * code that waits share one object, whichever comes first.
 */
#include "app/widgets/page_load.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orbilune::app::widgets {

namespace {
const char* const kName = "pageLoad";
}

PageLoad::PageLoad(QWidget* page) : QObject(page) { setObjectName(QLatin1String(kName)); }

PageLoad* PageLoad::of(QWidget* page) {
  if (auto* existing = page->findChild<PageLoad*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) return existing;
  return new PageLoad(page);
}

void PageLoad::markLoaded(QWidget* page) {
  PageLoad* marker = of(page);
  if (marker->loaded_) return;
  // Set before the signal, so a slot that marks the page again finds it done.
  marker->loaded_ = true;
  emit marker->loaded();
}

void whenLoaded(QWidget* page, QObject* context, std::function<void()> fn) {
  PageLoad* marker = PageLoad::of(page);
  if (marker->isLoaded()) {
    QTimer::singleShot(0, context, std::move(fn));
    return;
  }
  // The lambda needs its own connection, which exists only after connect returns, so both share
  // it.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(marker, &PageLoad::loaded, context, [connection, fn = std::move(fn)] {
    QObject::disconnect(*connection);
    fn();
  });
}

}  // namespace orbilune::app::widgets
