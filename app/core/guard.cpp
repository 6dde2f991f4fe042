#include "app/core/guard.h"

#include <QVariant>

namespace orbilune::app::core {

namespace {
constexpr const char* kDetached = "orbiluneDetached";
}

void setAttached(QObject* obj, bool attached) {
  if (obj) obj->setProperty(kDetached, !attached);
}

// A part of a detached page is detached with it.
bool isAttached(const QObject* obj) {
  if (!obj) return false;
  for (const QObject* o = obj; o; o = o->parent()) {
    if (o->property(kDetached).toBool()) return false;
  }
  return true;
}

}  // namespace orbilune::app::core
