#pragma once
// Whether the continuation of an awaited call may still run for the object
// that started it: the object must still exist and still be attached. The
// router detaches a page it replaces before it deletes it later, so a reply
// that arrives in between finds its page gone.

#include <QObject>
#include <QPointer>

namespace orbilune::app::core {

// Marks obj as taken off screen (or back on). Objects start attached.
void setAttached(QObject* obj, bool attached);
bool isAttached(const QObject* obj);

class Guard {
 public:
  // No owner: always live (for calls made by services, not by pages).
  Guard() = default;
  explicit Guard(QObject* owner) : hasOwner_(true), owner_(owner) {}

  bool live() const { return !hasOwner_ || (owner_ && isAttached(owner_)); }

 private:
  bool hasOwner_ = false;
  QPointer<QObject> owner_;
};

}  // namespace orbilune::app::core
