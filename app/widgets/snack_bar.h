#pragma once
// Snack bars on the main window: one at a time, the rest queued; each hides
// after its duration (4 s unless told) or stays until dismissed.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace orbilune::app::widgets {

enum class SnackKind { neutral, success, error };

struct SnackBar {
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};

  QString text;
  SnackKind kind = SnackKind::neutral;
  // An optional action shown at the end; it dismisses the bar.
  QString actionLabel;
  std::function<void()> onAction;
  // nullopt: shown until dismissed (it gets a close button).
  std::optional<std::chrono::milliseconds> duration = kDefaultDuration;
  // The panel's colour in place of the kind's.
  std::optional<QColor> background;
  // Takes the place of the bar on screen at once instead of queueing after
  // it (the ones queued stay queued).
  bool replaceCurrent = false;
};

class SnackBarView;

class SnackBarHost : public QObject {
  Q_OBJECT
 public:
  explicit SnackBarHost(QWidget* window);

  // The host of the widget's window; for a dialog or another window of its
  // own without one, the host of the window it was opened from. Null when
  // none has one.
  static SnackBarHost* of(const QWidget* widget);

  // Shows the bar now, or after the ones before it.
  void show(SnackBar bar);
  void dismissCurrent();

  // The bar on screen; null when none is.
  SnackBarView* current() const { return view_; }
  int queued() const { return static_cast<int>(queue_.size()); }

 signals:
  void shown(const QString& text);
  void hidden(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void next();
  void place();

  QWidget* window_;
  std::deque<SnackBar> queue_;
  QPointer<SnackBarView> view_;
  QTimer timer_;
};

// Shortcuts for the common outcomes, on the widget's window.
void showSnackBar(const QWidget* on, const QString& text, SnackKind kind = SnackKind::neutral);

// One bar as painted: a floating rounded panel with the text, the action
// and, for a bar that stays, a close button. To assistive technology it is
// an alert named by its text, announced when it shows.
class SnackBarView : public QWidget {
  Q_OBJECT
 public:
  SnackBarView(const SnackBar& bar, QWidget* parent);
  QString text() const { return bar_.text; }
  SnackKind kind() const { return bar_.kind; }
  QColor background() const;

 signals:
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SnackBar bar_;
};

}  // namespace orbilune::app::widgets
