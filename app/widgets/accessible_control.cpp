/*
 * Attaches a role, a name and callbacks to a widget as a child object, and serves them to both the
 * keyboard and the accessibility tree. makeAccessible stores or replaces that child. Its event
 * filter turns keys into presses, while the factory finds the same child and builds the interface
 * that assistive technology queries. Both paths ask available() before they run press, so a key
 * and a reader's action behave alike. Events go to one process-wide observer first and then to Qt.
 */
#include "app/widgets/accessible_control.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QWidget>

namespace orbilune::app::widgets {

namespace {

// AccessData has no meta object of its own, so this object name is what tells it from the
// control's other children in dataOf.
const char* const kName = "controlAccess";

// Holds a control's access on the control, and turns its Space and Enter
// into presses.
class AccessData : public QObject {
 public:
  AccessData(QWidget* control, ControlAccess access) : QObject(control), access(std::move(access)) {
    setObjectName(QLatin1String(kName));
    control->installEventFilter(this);
  }

  bool available() const { return !access.enabled || access.enabled(); }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries KeypadModifier and still counts; with Ctrl, Shift or Alt
    // held the key goes on to the control.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    switch (key->key()) {
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Repeats of a held key are swallowed, so holding it presses once. An unavailable control
        // swallows the key too.
        if (key->isAutoRepeat()) return true;
        if (available() && access.press) access.press();
        return true;
      default: return false;
    }
  }

  ControlAccess access;
};

AccessData* dataOf(QObject* object) {
  return object->findChild<AccessData*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
}

// Worked out on each query, so the callback's name may change over time; an empty result from it
// falls through to the tooltip.
QString nameOf(QWidget* w, const AccessData& data) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (data.access.name) {
    const QString named = data.access.name();
    if (!named.isEmpty()) return named;
  }
  return w->toolTip();
}

// QAccessibleWidget is its own action interface: the press comes through it.
class ControlAccessible : public QAccessibleWidget {
 public:
  ControlAccessible(QWidget* w, AccessData* data) : QAccessibleWidget(w, data->access.role), data_(data) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return nameOf(widget(), *data_);
    if (t == QAccessible::Description && !widget()->accessibleDescription().isEmpty()) {
      return widget()->accessibleDescription();
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    if (!data_->available()) s.disabled = true;
    if (data_->access.checked) {
      const bool on = data_->access.checked();
      // A tab reports its state as selected, other roles as checkable; both also carry the value
      // in checked.
      if (role() == QAccessible::PageTab) {
        s.selectable = true;
        s.selected = on;
      } else {
        s.checkable = true;
      }
      s.checked = on;
    }
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (data_->access.press) names << pressAction();
    if (data_->access.checked && role() == QAccessible::CheckBox) names << toggleAction();
    names << QAccessibleWidget::actionNames();
    return names;
  }

  void doAction(const QString& action) override {
    // Press and toggle run the same callback whatever the role. An unavailable control ignores
    // them without handing them to the base class.
    if ((action == pressAction() || action == toggleAction()) && data_->access.press) {
      if (data_->available()) data_->access.press();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  AccessData* data_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  AccessData* data = dataOf(object);
  if (!data) return nullptr;
  return new ControlAccessible(static_cast<QWidget*>(object), data);
}

}  // namespace

void makeAccessible(QWidget* control, ControlAccess access) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
  const bool pressable = static_cast<bool>(access.press);
  if (AccessData* data = dataOf(control)) {
    // A repeated call swaps the callbacks in place, which avoids a second event filter and keeps
    // the pointer held by an existing interface valid.
    data->access = std::move(access);
  } else {
    new AccessData(control, std::move(access));
  }
  // Tab reaches it; a click does not take the focus (nor show the ring).
  if (pressable) control->setFocusPolicy(Qt::TabFocus);
  // An interface made before this one (a tree already being read) is
  // dropped, so the next query builds the control's own.
  if (QAccessible::isActive()) {
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(control);
    if (cached && !dynamic_cast<ControlAccessible*>(cached)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
  }
}

QString accessibleNameOf(QWidget* control) {
  if (AccessData* data = dataOf(control)) return nameOf(control, *data);
  return control->accessibleName();
}

void notifyStateChanged(QWidget* control) {
  // These flags name the states that may have changed, not their new values; those come from
  // state().
  QAccessible::State changed;
  changed.checked = true;
  changed.selected = true;
  QAccessibleStateChangeEvent event(control, changed);
  raiseAccessibilityEvent(event);
}

namespace {
AccessibilityObserver& observer() {
  static AccessibilityObserver o;
  return o;
}
}  // namespace

void raiseAccessibilityEvent(QAccessibleEvent& event) {
  if (observer()) observer()(event);
  QAccessible::updateAccessibility(&event);
}

void setAccessibilityObserver(AccessibilityObserver o) { observer() = std::move(o); }

}  // namespace orbilune::app::widgets
