#include "app/screens/launch_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/providers.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens {

LaunchScreen::LaunchScreen(core::AppProviders& providers, QWidget* parent) : QWidget(parent) {
  Q_UNUSED(providers);
  setObjectName(QStringLiteral("LaunchScreen"));
  const core::AppTheme theme = core::AppTheme::dark();
  auto* logo = new widgets::ZoLogo(40);
  auto* title = new QLabel(QStringLiteral("Orbilune"));
  title->setObjectName(QStringLiteral("launchTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setFont(theme.text.displayMedium);
  auto* spinner = new widgets::ZoLoading(32);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(24);
  layout->addStretch();
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addWidget(title);
  layout->addWidget(spinner, 0, Qt::AlignHCenter);
  layout->addStretch();
}

}  // namespace orbilune::app::screens
