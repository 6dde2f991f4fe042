#pragma once
// The social ops console's look, shared by all its panels: the palette, the
// framed card every panel sits in (with its three tones), the small display
// controls (header, chips, badges, tags, info boxes, buttons), the view
// tabs, the hero panel, the error view, and the display functions for
// platforms, risks and times. Display only: nothing here reads the server or
// holds state beyond a look being animated.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "app/core/design_spec.h"
#include "app/core/json.h"
#include "app/screens/console_palette.h"
#include "app/screens/social_ops_controller.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orbilune::app::widgets {
class WidthLayout;
class ZoButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens::console {

namespace palette = screens::console_palette;

QColor withAlpha(QColor colour, qreal alpha);

// --- display functions ------------------------------------------------------------------------
// Each takes a value that may be null (absent) and compares its text form.

// "抖音" for "douyin" ...; any other text as it is; absent "平台".
QString platformLabel(const core::Json& value);
QColor platformColor(const core::Json& value);
// "低风险"/"中风险"/"高风险"; any other text as it is; absent "风险未知".
QString riskLabel(const core::Json& value);
QColor riskColor(const core::Json& value);
// "MM-dd HH:mm" in local time; absent or blank ""; a text that is no date
// comes back unchanged.
QString formatTime(const core::Json& value);
// obj[key]'s text form; fallback when absent or null.
QString textAt(const core::Json& obj, const char* key, const QString& fallback = {});
// obj[key]; null when obj is no object or lacks the key.
const core::Json& valueAt(const core::Json& obj, const char* key);
// A colour (with its opacity) as a style sheet writes it.
QString cssColour(const QColor& colour);
// A plain widget with a column layout of that spacing and no margins.
QWidget* columnWidget(int spacing, QVBoxLayout** box);

// --- the frame --------------------------------------------------------------------------------

enum class PanelTone { primary, secondary, tertiary };

struct ToneLevels {
  qreal border, glow, glowBlur, wash, topLine;
};
ToneLevels toneLevels(PanelTone tone);

// A card of radius 12 in the panel colour with an accent border, a diagonal
// wash and a highlight line on its top edge. Its content sits in body(),
// 18 in from every side. The glow below it reaches past the frame, so the
// GlowSurface it sits on paints it (from the shared shadow cache).
class PanelFrame : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kMargin = 18;
  static constexpr qreal kRadius = 12;

  PanelFrame(QColor accent, PanelTone tone, QWidget* parent = nullptr);

  QWidget* body() const { return body_; }
  QColor accent() const { return accent_; }
  PanelTone tone() const { return tone_; }
  core::BoxShadows glow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor accent_;
  PanelTone tone_;
  QWidget* body_;
};

// A see-through widget that paints, under its children, the glows of the
// visible frames inside it.
class GlowSurface : public QWidget {
  Q_OBJECT
 public:
  explicit GlowSurface(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Holds one child that is replaced whole when its inputs change; the one
// replaced is hidden at once and deleted on a later turn, since a press on
// it may be what changed them.
class Slot : public QWidget {
  Q_OBJECT
 public:
  explicit Slot(QWidget* parent = nullptr);
  void set(QWidget* child);
  QWidget* child() const { return child_; }

 private:
  QWidget* child_ = nullptr;
};

// --- small controls -----------------------------------------------------------------------------

// Icon tile, bold title over a slate subtitle, and an optional trailing
// control at the top right.
QWidget* panelHeader(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing = nullptr);
// A pill: label in colour on a tint of it (`tint`, `edge` opacities).
QLabel* pill(const QString& label, const QColor& colour, qreal tint, qreal edge, int pixelSize = 11, int weight = 600);
// The pill of a tag (colour at 0.12 with a border of it).
QLabel* inlineTag(const QString& label, const QColor& colour);
// A heavier, letter-spaced pill.
QLabel* stateBadge(const QString& label, const QColor& colour);
// Dot, slate label and the value in colour, on a tint of the colour.
QWidget* statusChip(const QString& label, const QString& value, const QColor& colour);
// A slate hourglass, a bold title and a small body on the card colour.
QWidget* emptyStateCard(const QString& title, const QString& body);
// A box in the card colour with a bold or large value over a caption.
QFrame* valueBox(const QString& value, const QString& caption, int valueSize, const QColor& captionColour);

// A thin bar filled to fill (0..1) in a colour.
class FillBar : public QWidget {
  Q_OBJECT
 public:
  FillBar(qreal fill, QColor colour, QWidget* parent = nullptr);
  qreal fill() const { return fill_; }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal fill_;
  QColor colour_;
};

// A value over a dim label in a small box (page colour at 0.38).
class MiniInfo : public QFrame {
  Q_OBJECT
 public:
  MiniInfo(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const;

 private:
  QLabel* value_;
};

// A painted button of the console: filled or outlined in a colour, an icon
// and a label (or the icon alone, named by its tooltip). Without an action
// it is disabled and looks it.
class ConsoleButton : public QWidget {
  Q_OBJECT
 public:
  enum class Fill { filled, outlined };

  ConsoleButton(const QString& label, const QString& icon, QColor colour, Fill fill, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);
  bool isActive() const { return static_cast<bool>(action_); }
  QString label() const { return label_; }
  QColor colour() const { return colour_; }
  Fill fill() const { return fill_; }
  void press();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString label_;
  QString icon_;
  QColor colour_;
  Fill fill_;
  std::function<void()> action_;
  bool hovered_ = false;
};

// A selectable chip whose look eases over 180 ms: a view tab, a filter chip
// or a mode chip. A press runs the action also when it is already selected;
// without an action it keeps its look and ignores taps.
class ChoiceChip : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { tab, filter, mode };
  static constexpr int kLookMs = 180;

  ChoiceChip(Kind kind, const QString& label, const QString& icon, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void setAction(std::function<void()> action);
  bool isActive() const { return static_cast<bool>(action_); }
  QString label() const { return label_; }
  // 0 plain .. 1 selected, as painted now.
  qreal shownSelection() const { return shown_; }
  void press();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Kind kind_;
  QString label_;
  QString icon_;
  bool selected_ = false;
  qreal shown_ = 0;
  std::function<void()> action_;
  QVariantAnimation ease_;
};

// One chip per option, in order; a press (also of the selected one) emits
// selected with its value. Never disabled.
class ConsoleModeSwitch : public QWidget {
  Q_OBJECT
 public:
  ConsoleModeSwitch(std::vector<std::pair<int, QString>> options, int value, QWidget* parent = nullptr);
  void setValue(int value);
  int value() const { return value_; }
  ChoiceChip* chip(int value) const;

 signals:
  void selected(int value);

 private:
  std::vector<std::pair<int, ChoiceChip*>> chips_;
  int value_;
};

// The switch over an enum's options, calling onChanged with the enum.
template <class E>
ConsoleModeSwitch* modeSwitch(const std::vector<std::pair<E, QString>>& labels, E value,
                              std::function<void(E)> onChanged) {
  std::vector<std::pair<int, QString>> options;
  for (const auto& [option, label] : labels) options.emplace_back(static_cast<int>(option), label);
  auto* s = new ConsoleModeSwitch(std::move(options), static_cast<int>(value));
  QObject::connect(s, &ConsoleModeSwitch::selected, s, [onChanged](int v) { onChanged(static_cast<E>(v)); });
  return s;
}

// A fixed-width box (114) with a title, a subtitle and a switch; the
// border is cyan while on. Turning it calls the action with the new value.
class TogglePill : public QFrame {
  Q_OBJECT
 public:
  TogglePill(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return value_; }
  void setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }
  QWidget* toggle() const { return switch_; }

 private:
  friend class ToggleSwitch;
  void turn();

  QWidget* switch_;
  bool value_ = false;
  std::function<void(bool)> onChanged_;
};

// --- the console's frame ----------------------------------------------------------------------

// The three view tabs inside a cyan tertiary frame: 168 wide in a row, one
// under the other at full width when the width inside the frame is below 560.
class OpsViewTabs : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr int kStackWidth = 560;
  static constexpr int kTabWidth = 168;

  explicit OpsViewTabs(std::function<void(OpsView)> onSelect, QWidget* parent = nullptr);
  void setView(OpsView view);
  ChoiceChip* tab(OpsView view) const;
  bool stacked() const { return stacked_; }

 private:
  void relayout(int width);

  QBoxLayout* row_;
  std::vector<std::pair<OpsView, ChoiceChip*>> tabs_;
  bool stacked_ = false;
};

struct HeroInputs {
  core::Json summary = core::Json::object();
  bool busy = false;
  bool autoChain = true;
  bool autoPrepare = true;
  bool autoPublish = false;
  bool operator==(const HeroInputs&) const = default;
};

struct HeroActions {
  std::function<void()> onSync;
  // The agent completion; absent leaves its button disabled.
  std::function<void()> onCreateAgents;
  std::function<void(bool)> setAutoChain;
  std::function<void(bool)> setAutoPrepare;
  std::function<void(bool)> setAutoPublish;
};

// The command view's intro: the summary's four chips beside (from 980
// inside the frame) or above the loop block of three switches and two
// buttons.
class HeroPanel : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr int kSplitWidth = 980;
  static constexpr int kLoopWidth = 420;

  explicit HeroPanel(HeroActions actions, QWidget* parent = nullptr);
  void setInputs(const HeroInputs& inputs);
  bool split() const { return split_; }
  QWidget* loopBlock() const { return loop_; }

 private:
  void relayout(int width);

  HeroActions actions_;
  QBoxLayout* row_;
  QWidget* intro_;
  QWidget* loop_;
  std::vector<std::pair<const char*, QFrame*>> chips_;
  TogglePill* chain_;
  TogglePill* prepare_;
  TogglePill* confirm_;
  ConsoleButton* sync_;
  ConsoleButton* agents_;
  bool split_ = false;
};

// In place of the whole console when its load failed: at most 560 wide.
class ErrorView : public PanelFrame {
  Q_OBJECT
 public:
  explicit ErrorView(std::function<void()> onRetry, QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 private:
  QLabel* message_;
};

}  // namespace orbilune::app::screens::console
