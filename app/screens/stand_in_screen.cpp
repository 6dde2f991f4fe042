#include "app/screens/stand_in_screen.h"

namespace orbilune::app::screens {

StandInScreen::StandInScreen(const QString& screenName, const QString& argument, QWidget* parent)
    : PlainPage(argument.isEmpty() ? screenName : screenName + QStringLiteral(" · ") + argument, parent),
      argument_(argument) {
  setObjectName(screenName);
}

}  // namespace orbilune::app::screens
