#pragma once
// Collects the debug lines the services write while it lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orbilune::app::desktop::testing {

class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      lines() << text;
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static QStringList& lines() {
    static QStringList all;
    return all;
  }
  // The lines starting with prefix.
  QStringList starting(const QString& prefix) const {
    QStringList hits;
    for (const QString& l : lines()) {
      if (l.startsWith(prefix)) hits << l;
    }
    return hits;
  }

 private:
  QtMessageHandler previous_;
};

}  // namespace orbilune::app::desktop::testing
