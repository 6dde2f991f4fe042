/*
 * Centres a loading spinner between two equal stretches on a page that has no parent, so the
 * caller must take ownership of it.
 */
#include "app/screens/centred_spinner.h"

#include <QVBoxLayout>
#include <QWidget>

#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

QWidget* centredSpinner(int size) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addStretch(1);
  v->addWidget(new widgets::ZoLoading(size), 0, Qt::AlignCenter);
  v->addStretch(1);
  return page;
}

}  // namespace orbilune::app::screens
