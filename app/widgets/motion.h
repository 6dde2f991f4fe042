#pragma once
// Small motions of the painted controls: a hover value that eases between 0
// and 1, and a page's content fading in once.

#include <QColor>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace orbilune::app::widgets {

// An animation of *value over `ms` that repaints owner at every step; start
// it with easeTo.
QVariantAnimation* hoverAnimation(QWidget* owner, qreal* value, int ms = 150);
// Runs the animation from where it is to `to`.
void easeTo(QVariantAnimation* animation, qreal from, qreal to);

// Fades target in from transparent over `ms`, eased out; `done` runs once
// it shows in full. The opacity effect slows every repaint below it, so it
// goes once the fade ends.
void fadeIn(QWidget* target, int ms, std::function<void()> done = {});

}  // namespace orbilune::app::widgets
