#pragma once
// The page of "/account-trusteeship": a fixed showcase of how the platform
// accounts the system looks after are set up, in three columns: the
// boundary and the overview on the left, the accounts in the middle, the
// policies, capabilities and publish windows on the right. It reads
// nothing, stores nothing and calls no service; its switches keep their
// fixed states.

#include <QString>
#include <QWidget>

#include "app/screens/command_centre_controls.h"

namespace orbilune::app::screens {

// A painted switch that shows a fixed state and ignores every press, so it
// never shows the other state, not even for a frame.
class FixedSwitch : public QWidget {
  Q_OBJECT
 public:
  FixedSwitch(const QString& name, bool on, QWidget* parent = nullptr);
  bool isOn() const { return on_; }
  QSize sizeHint() const override { return {40, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};

class AccountTrusteeshipScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = cc::kPageMargin;
  static constexpr int kGap = cc::kPageGap;
  static constexpr int kLeftWidth = 308;
  static constexpr int kRightWidth = 362;
  static constexpr int kHeroHeight = 202;
  // Below these the page scrolls rather than squeeze the middle column's
  // hero or its accounts.
  static constexpr int kMinMiddleWidth = 600;
  static constexpr int kMinHeight = 560;

  // A summary value this long or longer is set smaller.
  static constexpr int kLongValue = 4;
  static int summaryValueSize(const QString& value) { return value.size() < kLongValue ? 25 : 20; }

  explicit AccountTrusteeshipScreen(QWidget* parent = nullptr);
};

}  // namespace orbilune::app::screens
