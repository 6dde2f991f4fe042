#pragma once
// The debug lines that start with a prefix, collected from whichever thread
// writes them while the collector lives; one collector at a time.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace orbilune::app::testing {

class DebugLines {
 public:
  explicit DebugLines(QString prefix) : prefix_(std::move(prefix)) {
    current() = this;
    previous_ = qInstallMessageHandler(&DebugLines::collect);
  }
  ~DebugLines() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  // The lines seen since the last take.
  QStringList take() {
    QMutexLocker lock(&mutex_);
    return std::exchange(lines_, {});
  }

 private:
  static DebugLines*& current() {
    static DebugLines* instance = nullptr;
    return instance;
  }
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    DebugLines* self = current();
    if (!self) return;
    if (text.startsWith(self->prefix_)) {
      QMutexLocker lock(&self->mutex_);
      self->lines_ << text;
    }
    if (self->previous_) self->previous_(type, context, text);
  }

  QString prefix_;
  QtMessageHandler previous_ = nullptr;
  QMutex mutex_;
  QStringList lines_;
};

}  // namespace orbilune::app::testing
