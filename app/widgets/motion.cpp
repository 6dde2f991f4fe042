/*
 * Steps a number for painted controls and fades widgets in through a temporary opacity effect.
 * hoverAnimation wires an animation once, and easeTo restarts it for each new target value.
 */
#include "app/widgets/motion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

namespace orbilune::app::widgets {

QVariantAnimation* hoverAnimation(QWidget* owner, qreal* value, int ms) {
  auto* animation = new QVariantAnimation(owner);
  animation->setDuration(ms);
  // The animation writes through value until owner is destroyed, so the number must live at least
  // as long, for instance as a member of owner.
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, value](const QVariant& v) {
    *value = v.toReal();
    owner->update();
  });
  return animation;
}

void easeTo(QVariantAnimation* animation, qreal from, qreal to) {
  animation->stop();
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->start();
}

void fadeIn(QWidget* target, int ms, std::function<void()> done) {
  auto* effect = new QGraphicsOpacityEffect(target);
  effect->setOpacity(0);
  target->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", target);
  animation->setDuration(ms);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  // With target as the context, done does not run if target is destroyed mid-fade.
  QObject::connect(animation, &QPropertyAnimation::finished, target, [target, done = std::move(done)] {
    // This also deletes the effect.
    target->setGraphicsEffect(nullptr);
    if (done) done();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace orbilune::app::widgets
