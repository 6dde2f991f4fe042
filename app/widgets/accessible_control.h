#pragma once
// Makes a painted control reachable without the mouse and nameable by a
// screen reader: it takes the focus by Tab, Space and Enter press it, and
// the accessibility tree shows it with a role, a name and its press action
// (plus a checked or selected state where it has one). The kit's controls
// call it in their constructors; a screen's own painted control calls it
// once with what a press does.

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

namespace orbilune::app::widgets {

struct ControlAccess {
  // Button, CheckBox (a switch or check box: `checked` says its state),
  // PageTab (`checked` says whether it is the selected tab), or a role with
  // no press (AlertMessage for a snack bar).
  QAccessible::Role role = QAccessible::Button;
  // What a press does; Space, Enter and the accessible press action run it.
  // Without one the control takes no focus and has no action.
  std::function<void()> press;
  // The name when the widget has no accessibleName; without one either, its
  // tooltip names it.
  std::function<QString()> name;
  // The on/off or selected state, for the roles that have one.
  std::function<bool()> checked;
  // Whether a press does anything now; a control that says no shows as
  // unavailable.
  std::function<bool()> enabled;
};

void makeAccessible(QWidget* control, ControlAccess access);

// The name a control is announced by (as makeAccessible's tree shows it).
QString accessibleNameOf(QWidget* control);

// Tells assistive technology that a control's checked or selected state
// changed.
void notifyStateChanged(QWidget* control);

// Raises an accessibility event (an alert, a state change) for assistive
// technology. Qt drops events while no reader listens (always, on the
// offscreen platform), so the kit's events also reach the observer, which
// tests set to see what a reader would be told.
void raiseAccessibilityEvent(QAccessibleEvent& event);
using AccessibilityObserver = std::function<void(QAccessibleEvent&)>;
void setAccessibilityObserver(AccessibilityObserver observer);

}  // namespace orbilune::app::widgets
