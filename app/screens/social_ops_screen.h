#pragma once
// The social ops console at "/social-ops?view=trends" and "?view=data": an
// animated grid behind a gradient, and over both a scrolling column of the
// view tabs and the body of the active view. The router keeps one instance
// while only the view changes and tells it the new location.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/core/providers.h"
#include "app/navigation/page_navigation.h"
#include "app/screens/social_ops_controller.h"

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace orbilune::app::widgets {
class RefreshArea;
}

namespace orbilune::app::screens {

namespace socialops {
class ConsolePanel;
}  // namespace socialops
namespace command {
class CommandDeck;
class TaskCenterPanel;
}  // namespace command

namespace console {
class AIAdvicePanel;
class DataDeskPanel;
class ErrorView;
class HeroPanel;
class MetricStrip;
class OpsViewTabs;
class SignalDeck;
class TrendOpsPanel;
}  // namespace console

// The console's bottom layer: a 42 px grid, a sweep that crosses it every
// 18 s, a glow that pulses over 2.6 s and back, and the page's vertical
// gradient over them. One timer (about 30 frames a second) drives both
// values, and only while the page shows.
class ConsoleBackground : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSweepMs = 18000;
  static constexpr int kPulseMs = 2600;
  static constexpr int kFrameMs = 33;

  explicit ConsoleBackground(QWidget* parent = nullptr);

  // Off: the values stay where they are (tests and screenshots; repainting
  // the whole page at frame rate costs more than they can spare).
  static void setAnimated(bool animated);
  static bool animated();

  qreal progress() const { return progress_; }
  qreal pulse() const { return pulse_; }
  // Sets both values (and repaints when either changed).
  void setValues(qreal progress, qreal pulse);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void tick();

  QTimer timer_;
  QElapsedTimer clock_;
  qreal progress_ = 0;
  qreal pulse_ = 0;
};

class SocialOpsScreen : public QWidget {
  Q_OBJECT
 public:
  // The body lays the command deck beside the task centre from this width.
  static constexpr int kSideBySideWidth = 1000;

  SocialOpsScreen(core::AppProviders& providers, const navigation::PageNavigation& navigation, const QString& location,
                  QWidget* parent = nullptr);

  SocialOpsController& controller() const { return *controller_; }
  // The router's new location (only the query changed).
  void setLocation(const QString& location);
  QString location() const { return location_; }

  // What shows: 0 the spinner, 1 the error view, 2 the console.
  int shownLayer() const;
  QString errorText() const;
  // Whether the command layout puts the deck and the task centre side by side.
  bool commandSideBySide() const;
  // Asks for a reload as a pull past the top does.
  void pullToRefresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void markLoadedAfterLayout(int turns);
  void placeCommandRow();
  void showToast(const QString& text, bool error);

  navigation::PageNavigation navigation_;
  QString location_;
  SocialOpsController* controller_;
  ConsoleBackground* background_;
  QStackedWidget* layers_;
  console::ErrorView* errorView_;
  widgets::RefreshArea* refresh_;
  QWidget* body_;
  QBoxLayout* commandRow_;
  console::OpsViewTabs* tabs_;
  console::HeroPanel* hero_;
  console::MetricStrip* metrics_;
  console::AIAdvicePanel* advice_;
  command::CommandDeck* deck_;
  command::TaskCenterPanel* taskCenter_;
  console::SignalDeck* signalDeck_;
  console::TrendOpsPanel* trends_;
  console::DataDeskPanel* dataDesk_;
};

}  // namespace orbilune::app::screens
