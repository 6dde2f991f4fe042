#pragma once
// A page's whole body while its load runs: the spinner in the middle.

class QWidget;

namespace orbilune::app::screens {

QWidget* centredSpinner(int size = 48);

}  // namespace orbilune::app::screens
