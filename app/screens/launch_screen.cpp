#include "app/screens/launch_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/providers.h"

namespace orbilune::app::screens {

LaunchScreen::LaunchScreen(core::AppProviders& providers, QWidget* parent) : QWidget(parent) {
  Q_UNUSED(providers);
  setObjectName(QStringLiteral("LaunchScreen"));
  auto* title = new QLabel(QStringLiteral("Orbilune"));
  title->setObjectName(QStringLiteral("launchTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPointSize(28);
  f.setBold(true);
  title->setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(title);
  layout->addStretch();
}

}  // namespace orbilune::app::screens
