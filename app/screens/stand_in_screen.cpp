#include "app/screens/stand_in_screen.h"

#include "app/widgets/page_load.h"

namespace orbilune::app::screens {

StandInScreen::StandInScreen(const QString& screenName, const QString& argument, QWidget* parent)
    : PlainPage(argument.isEmpty() ? screenName : screenName + QStringLiteral(" · ") + argument, parent),
      argument_(argument) {
  setObjectName(screenName);
  // Nothing to load: shown as it is.
  widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
