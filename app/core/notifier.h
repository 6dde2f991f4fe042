#pragma once
// The base of every piece of observable app state: watchers connect to
// changed() and read the new value from the notifier.

#include <QObject>

namespace orbilune::app::core {

class Notifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void changed();
};

}  // namespace orbilune::app::core
