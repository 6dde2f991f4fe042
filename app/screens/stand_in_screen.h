#pragma once
// A placeholder for a screen that is not built yet: its name in the middle
// of the page, so every route leads somewhere that says what belongs there.

#include <QString>

#include "app/widgets/plain_page.h"

namespace orbilune::app::screens {

class StandInScreen : public widgets::PlainPage {
  Q_OBJECT
 public:
  // screenName also names the widget (objectName), for tests to find.
  explicit StandInScreen(const QString& screenName, const QString& argument = {}, QWidget* parent = nullptr);
  QString screenName() const { return objectName(); }
  QString argument() const { return argument_; }
  // The location the router last showed it for (screens that read the
  // query themselves are told when only the query changes).
  QString location() const { return location_; }
  void setLocation(const QString& location) { location_ = location; }

 private:
  QString argument_;
  QString location_;
};

}  // namespace orbilune::app::screens
