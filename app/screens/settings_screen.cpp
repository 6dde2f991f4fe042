/*
 * Builds the settings page: a scrolling column of cards, where the persona, sandbox, update and
 * storage sections each sit on a controller of their own. Input goes to the controller, its
 * changed signal runs the section's render(), and render() writes the state back into the widgets.
 * Since that can happen while the user types or inside a button's own handler, fields and tag
 * lists skip values they already show, and widgets that may be running a handler are deleted
 * later. The theme section keeps its two values itself. The page counts as loaded once three of
 * the controllers have answered.
 */
#include "app/screens/settings_screen.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

#include "app/core/app_config.h"
#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/core/guard.h"
#include "app/platform/desktop_shell.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/providers/settings_provider.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/box_shadow_effect.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/page_load.h"
#include "app/widgets/labels.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using core::AppColors;
using core::Json;

namespace {

const QColor kTagBlue = AppColors::primaryBlue;
const QColor kTagViolet = AppColors::accentViolet;
const QColor kTagGreen{0x22, 0xC5, 0x5E};

// Server and user text reach these labels; long texts wrap.
QLabel* settingLabel(const QString& text, const QFont& font, const QColor& colour) {
  return widgets::plainLabel(text, font, colour, widgets::Wrap::Yes);
}

using widgets::iconLabel;

// A section's page while it loads: the spinner, centred, named for tests.
QWidget* loadingPage(const QString& markName) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 40, 0, 40);
  auto* mark = new widgets::ZoLoading(32);
  mark->setObjectName(markName);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  return page;
}

QWidget* divider() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
  return line;
}

// Takes the colour by value, so the caller's constant stays opaque. With kTagGreen and 0.15 the
// alpha becomes 0x26, and name(QColor::HexArgb) then gives "#2622c55e", a form that style sheets
// accept.
QColor tint(QColor colour, qreal opacity) {
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

void success(const QWidget* on, const QString& text) { widgets::showSnackBar(on, text, widgets::SnackKind::success); }
void failure(const QWidget* on, const QString& text) { widgets::showSnackBar(on, text, widgets::SnackKind::error); }

// A full-width bordered card: the title, then the child.
QFrame* settingsCard(const QString& title, QWidget* child, const QString& name) {
  auto* card = new QFrame;
  card->setObjectName(name);
  card->setProperty("card", true);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  QLabel* heading = settingLabel(title, core::appFont(16, 600), AppColors::primaryText);
  heading->setObjectName(QStringLiteral("cardTitle"));
  layout->addWidget(heading);
  layout->addWidget(child);
  return card;
}

// Puts a horizontal layout on owner and gives the label all the spare width, which pushes whatever
// the caller adds next to the right edge; the layout is returned for that purpose. owner must not
// have a layout yet, since Qt does not replace an existing one.
QHBoxLayout* row(QWidget* owner, const QString& label) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->addWidget(settingLabel(label, core::appFont(14), AppColors::primaryText), 1);
  return layout;
}

// A label at the left, its value (grey) at the right.
QWidget* infoItem(const QString& label, const QString& value) {
  auto* item = new QWidget;
  item->setObjectName(QStringLiteral("infoItem"));
  QLabel* shown = settingLabel(value, core::appFont(14), AppColors::secondaryText);
  shown->setObjectName(QStringLiteral("infoValue"));
  shown->setWordWrap(false);
  row(item, label)->addWidget(shown);
  return item;
}

// A labelled combo box that reports the picked text. value should be among options: a box that is
// not editable ignores setCurrentText() for an unknown text and stays on its first entry.
QWidget* dropdownItem(const QString& label, const QString& value, const QStringList& options,
                      std::function<void(const QString&)> onChanged) {
  auto* item = new QWidget;
  auto* box = new QComboBox;
  box->setObjectName(QStringLiteral("dropdown"));
  box->addItems(options);
  box->setCurrentText(value);
  // activated comes from the user's choice, also when the same entry is picked again, and not from
  // addItems() or setCurrentText() above. item is the context object, so the connection ends with
  // the row.
  QObject::connect(box, &QComboBox::activated, item, [box, value, onChanged = std::move(onChanged)](int index) {
    onChanged(index >= 0 ? box->itemText(index) : value);
  });
  row(item, label)->addWidget(box);
  return item;
}

// A switch in the accent violet.
class Switch : public QWidget {
 public:
  // Neither a click nor the accessible press changes on_; both pass the wanted value to
  // onToggled_, and the owner shows it by building a new Switch. The owner therefore has to keep
  // this one alive until onToggled_ has returned, as ThemeSection does with deleteLater().
  Switch(bool on, std::function<void(bool)> onToggled) : on_(on), onToggled_(std::move(onToggled)) {
    setObjectName(QStringLiteral("switch"));
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    widgets::makeAccessible(this, widgets::ControlAccess{.role = QAccessible::CheckBox,
                                                         .press = [this] { onToggled_(!on_); },
                                                         .checked = [this] { return on_; }});
  }
  bool isOn() const { return on_; }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { onToggled_(!on_); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? AppColors::accentViolet : AppColors::strongBorder);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setBrush(AppColors::white);
    // The knob is 18 wide with a margin of 3: when off it starts at 3, when on at 44 - 21 = 23 and
    // ends at 41.
    p.drawEllipse(QRectF(on_ ? width() - 21 : 3, 3, 18, 18));
  }

 private:
  bool on_;
  std::function<void(bool)> onToggled_;
};

QWidget* buttonItem(const QString& label, const QString& button, std::function<void()> onPressed) {
  auto* item = new QWidget;
  auto* b = new widgets::ZoButton(button, widgets::ZoButtonVariant::danger, widgets::ZoButtonSize::small);
  b->setObjectName(QStringLiteral("itemButton"));
  b->setOnPressed(std::move(onPressed));
  row(item, label)->addWidget(b);
  return item;
}

// Stacks the widgets in the given order with no outer margin. The layout makes box their parent,
// so the caller hands them over. Callers pass 4 as the spacing where the rows already bring
// vertical margins of their own.
QWidget* column(std::initializer_list<QWidget*> children, int spacing = 8) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* c : children) layout->addWidget(c);
  return box;
}

QWidget* cloudModelNotice(Go go) {
  auto* button = new widgets::ZoOutlineButton(QStringLiteral("查看云端模型状态"), QStringLiteral("cloud"));
  button->setObjectName(QStringLiteral("cloudStatusButton"));
  button->setOnPressed([go = std::move(go)] { go(QStringLiteral("/billing")); });
  auto* holder = new QWidget;
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 4, 0, 0);
  h->addWidget(button);
  h->addStretch();
  return settingsCard(
      QStringLiteral("云端模型服务"),
      column({settingLabel(QStringLiteral("模型服务由云端工作区统一管理，本地端只负责登录、任务执行和交付产物落盘。"),
                           core::appFont(14), AppColors::primaryText),
              settingLabel(QStringLiteral("API Key、模型网关和默认模型不会下发到本地设置页；如需查看状态，请前往订阅/"
                                          "模型服务页面。"),
                           core::appFont(13), AppColors::secondaryText),
              holder}),
      QStringLiteral("cloudModelNotice"));
}

QWidget* aboutSection() {
  return settingsCard(QStringLiteral("关于"),
                      column({infoItem(QStringLiteral("版本"), core::AppConfig::appVersion()), divider(),
                              infoItem(QStringLiteral("更新通道"), core::AppConfig::releaseChannel())},
                             4),
                      QStringLiteral("aboutSection"));
}

}  // namespace

// ---- the text field

SoulTextField::SoulTextField(const QString& label, const QString& hint, int lines,
                             std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), box_(new QWidget), glow_(new widgets::BoxShadowEffect(this)), onChanged_(std::move(onChanged)) {
  // A caption over a box that holds one of two editors: a QLineEdit when lines is 1 or less,
  // otherwise a QPlainTextEdit of fixed height. Only one of line_ and multi_ is created, and
  // text() and setValue() tell the two cases apart by testing line_; editor_ is the one in use
  // under a common type.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  QLabel* caption = settingLabel(label, core::appFont(13, 500), AppColors::secondaryText);
  layout->addWidget(caption);

  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(12, 8, 12, 8);
  // Both editors are drawn without a background or border, because the event filter paints the
  // frame on box_ behind them.
  const QString flat = QStringLiteral("background: transparent; border: none; padding: 0; color: %1;")
                           .arg(AppColors::primaryText.name());
  if (lines <= 1) {
    line_ = new QLineEdit;
    line_->setPlaceholderText(hint);
    line_->setStyleSheet(flat);
    // textEdited reports typing, unlike textChanged, so setText() in setValue() does not come back
    // here as an edit.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (!settingText_) onChanged_(t);
    });
    connect(line_, &QLineEdit::returnPressed, line_, &QWidget::clearFocus);
    editor_ = line_;
  } else {
    multi_ = new QPlainTextEdit;
    multi_->setPlaceholderText(hint);
    multi_->setStyleSheet(flat);
    multi_->setTabChangesFocus(true);
    multi_->document()->setDocumentMargin(2);
    multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is worked out from the font: with a line spacing of 17, two lines need 34, plus
    // 8, so 42. Four of the 8 are the document margins of 2 above and below. Longer text scrolls
    // with the cursor, without a bar.
    multi_->setFixedHeight(multi_->fontMetrics().lineSpacing() * lines + 8);
    // textChanged also fires for setPlainText(), so settingText_ keeps a value written by
    // setValue() from being reported as the user's edit.
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
      if (!settingText_) onChanged_(multi_->toPlainText());
    });
    editor_ = multi_;
  }
  editor_->setObjectName(QStringLiteral("soulFieldEditor"));
  caption->setBuddy(editor_);
  editor_->setAccessibleName(label);
  editor_->installEventFilter(this);
  inner->addWidget(editor_);
  box_->installEventFilter(this);
  box_->setGraphicsEffect(glow_);
  layout->addWidget(box_);

  focus_.setDuration(150);
  focus_.setStartValue(0.0);
  focus_.setEndValue(1.0);
  // t_ runs from 0 (idle) to 1 (focused) and is the one value behind the glow, the frame colour
  // and the frame width, so each step renews the glow and repaints the box.
  connect(&focus_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    t_ = v.toReal();
    applyGlow();
    box_->update();
  });
  applyGlow();
}

QString SoulTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

// Brings the field to the state's value without disturbing typing. Two cases leave the editor
// alone: it shows the value already, which spares the cursor a jump, or the value is the same as
// at the last call. Example: the last value was "A" and the user has typed "AB"; a render that
// still brings "A" changes nothing, while one that brings "C" replaces the text.
void SoulTextField::setValue(const QString& value) {
  // value_ is updated before the return below, so it holds the last value given even when the
  // editor is not touched.
  const QString old = std::exchange(value_, value);
  if (value == text() || value == old) return;
  settingText_ = true;
  if (line_) {
    line_->setText(value);
  } else {
    multi_->setPlainText(value);
  }
  settingText_ = false;
}

QColor SoulTextField::frameColor() const {
  const QColor a = AppColors::strongBorder;
  const QColor b = AppColors::accentViolet;
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t_, a.greenF() + (b.greenF() - a.greenF()) * t_,
                          a.blueF() + (b.blueF() - a.blueF()) * t_);
}

// 1 when idle, 1.25 halfway, 1.5 when focused.
qreal SoulTextField::frameWidth() const { return 1 + 0.5 * t_; }

// Starts the fade from the current t_, not from an end of the range. If focus goes while t_ is
// 0.4, the frame fades from 0.4 to 0 and does not jump to full strength first. A call that repeats
// the present focus leaves a running fade alone.
void SoulTextField::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  focus_.stop();
  focus_.setStartValue(t_);
  focus_.setEndValue(focused ? 1.0 : 0.0);
  focus_.start();
}

// The shadow is computed for the box's rectangle, so this has to run again when the size changes
// as well as on each step of t_. The strength passed on goes from 0 to 0.2.
void SoulTextField::applyGlow() { glow_->setShadows(core::DesignSpec::glowAccent(0.2 * t_), QRectF(box_->rect()), 10); }

// Watches two objects: editor_ for focus, box_ for painting and size. It does not consume the
// events itself; they go on to the base class, so the editor still gets its focus events and the
// box its normal handling.
bool SoulTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::FocusIn) setFocused(true);
    if (event->type() == QEvent::FocusOut) setFocused(false);
  } else if (watched == box_ && event->type() == QEvent::Paint) {
    QPainter p(box_);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = frameWidth();
    p.setPen(QPen(frameColor(), w));
    p.setBrush(AppColors::raisedSurface);
    // The pen is centred on the path, so the rectangle is drawn in by half the width, 0.75 at a
    // width of 1.5; otherwise the outer half would be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(box_->rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
  } else if (watched == box_ && event->type() == QEvent::Resize) {
    applyGlow();
  }
  return QWidget::eventFilter(watched, event);
}

void SoulTextField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyGlow();
}

// ---- the tag list

SoulTagSection::SoulTagSection(const QString& title, const QString& hint, const QColor& colour,
                               std::function<void()> onAdd, std::function<void(int)> onRemove, QWidget* parent)
    : QWidget(parent), colour_(colour), onRemove_(std::move(onRemove)), chips_(new QWidget), input_(new QLineEdit) {
  // A title, the chips and an input row. The section does not edit the list itself: the add button
  // and Enter both call onAdd, a chip's close mark calls onRemove with its index, and the new list
  // comes back through setEntries().
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QLabel* heading = settingLabel(title, core::appFont(14, 600), AppColors::primaryText);
  heading->setObjectName(QStringLiteral("tagTitle"));
  layout->addWidget(heading);
  flow_ = new widgets::FlowLayout(chips_, 8, 8);
  // Hidden until there are entries, so an empty list leaves no gap between title and input.
  chips_->hide();
  layout->addWidget(chips_);

  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(8);
  input_->setObjectName(QStringLiteral("tagInput"));
  input_->setPlaceholderText(hint);
  auto* add =
      new widgets::ZoIconBtn(QStringLiteral("add"), QStringLiteral("添加"), widgets::ZoIconBtnVariant::outline, 36);
  add->setObjectName(QStringLiteral("addTag"));
  add->setColor(colour);
  add->setOnPressed(onAdd);
  connect(input_, &QLineEdit::returnPressed, this, [onAdd] { onAdd(); });
  addRow->addWidget(input_, 1);
  addRow->addWidget(add);
  layout->addLayout(addRow);
}

// Shows entries as chips, in order. The chips on display are the record of the last list: each
// carries its text in "entry", and "live" tells it from chips that wait for deletion but are still
// children of chips_. When the two lists match nothing is rebuilt, which matters because
// SoulSection::render() calls this for every change of the persona state, not just for changes of
// this list.
void SoulTagSection::setEntries(const QStringList& entries) {
  QStringList shown;
  for (QObject* c : chips_->children())
    if (c->objectName() == QLatin1String("tagChip") && c->property("live").toBool())
      shown << c->property("entry").toString();
  if (shown == entries) return;
  // The chip whose close mark was tapped may still be in its own handler.
  while (QLayoutItem* item = flow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Without this the old chips would be counted in the next comparison, as deleteLater()
      // leaves them among the children until the event loop gets to them.
      w->setProperty("live", false);
      w->deleteLater();
    }
    delete item;
  }
  for (int i = 0; i < entries.size(); ++i) {
    auto* chip = new QFrame(chips_);
    chip->setObjectName(QStringLiteral("tagChip"));
    chip->setProperty("live", true);
    chip->setProperty("entry", entries[i]);
    chip->setStyleSheet(QStringLiteral("QFrame#tagChip { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(tint(colour_, 0.15).name(QColor::HexArgb), tint(colour_, 0.35).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(12, 4, 6, 4);
    h->setSpacing(4);
    QLabel* text = settingLabel(entries[i], core::appFont(13, 500), colour_);
    text->setWordWrap(false);
    text->setObjectName(QStringLiteral("tagText"));
    auto* close = new widgets::ZoIconBtn(QStringLiteral("close"), QString(), widgets::ZoIconBtnVariant::ghost, 20);
    close->setObjectName(QStringLiteral("removeTag"));
    close->setAccessibleName(QStringLiteral("删除 ") + entries[i]);
    close->setColor(colour_);
    // The index is fixed when the chip is made. It stays right because a changed list rebuilds all
    // the chips: after "b" is removed from a, b, c, the new chip for "c" passes 1, not 2.
    close->setOnPressed([this, i] { onRemove_(i); });
    h->addWidget(text);
    h->addWidget(close);
    flow_->addWidget(chip);
  }
  chips_->setVisible(!entries.isEmpty());
  chips_->updateGeometry();
}

// ---- the persona section

SoulSection::SoulSection(core::AppProviders& providers, QWidget* parent)
    : QWidget(parent),
      controller_(new PersonaController(providers.read(providers::personaServiceProvider), this)),
      stack_(new QStackedWidget) {
  // The pages go into stack_ in a fixed order, 0 loading, 1 error, 2 content, and render() picks
  // them by these numbers. The content page is built at once, whatever the state, so the fields
  // and tag lists exist from the first render().
  setObjectName(QStringLiteral("soulSection"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_);

  stack_->addWidget(loadingPage(QStringLiteral("soulLoading")));

  auto* errorPage = new QWidget;
  auto* el = new QVBoxLayout(errorPage);
  el->setContentsMargins(0, 32, 0, 32);
  el->setSpacing(12);
  el->addWidget(iconLabel(QStringLiteral("error_outline"), AppColors::errorRed, 40), 0, Qt::AlignHCenter);
  errorText_ = settingLabel(QString(), core::appFont(14), AppColors::errorRed);
  errorText_->setObjectName(QStringLiteral("soulError"));
  errorText_->setAlignment(Qt::AlignCenter);
  el->addWidget(errorText_);
  auto* retry = new widgets::ZoButton(QStringLiteral("重试"), widgets::ZoButtonVariant::secondary);
  retry->setObjectName(QStringLiteral("soulRetry"));
  retry->setOnPressed([this] { controller_->retry(); });
  el->addWidget(retry, 0, Qt::AlignHCenter);
  stack_->addWidget(errorPage);

  auto* content = new QWidget;
  auto* cl = new QVBoxLayout(content);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* bar = new QWidget;
  bar->setFixedSize(4, 22);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::accentViolet.name()));
  header->addWidget(bar);
  header->addWidget(iconLabel(QStringLiteral("face"), AppColors::accentViolet, 22));
  QLabel* title = settingLabel(QStringLiteral("协调者灵魂人格"), core::appFont(18, 600), AppColors::primaryText);
  title->setWordWrap(false);
  header->addWidget(title);
  badge_ = settingLabel(QStringLiteral("自定义"), core::appFont(11, 600), AppColors::accentViolet);
  badge_->setObjectName(QStringLiteral("customBadge"));
  badge_->setWordWrap(false);
  badge_->setStyleSheet(
      QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
          .arg(AppColors::accentViolet.name(), tint(AppColors::accentViolet, 0.18).name(QColor::HexArgb)));
  header->addWidget(badge_);
  header->addStretch();
  cl->addLayout(header);
  cl->addWidget(settingLabel(QStringLiteral("为你的协调者塑造独特的性格，让它不再是冷冰冰的机器人"), core::appFont(13),
                             AppColors::secondaryText));

  auto* basics = new QFrame;
  basics->setObjectName(QStringLiteral("soulBasics"));
  basics->setStyleSheet(
      QStringLiteral("QFrame#soulBasics { background: %1; border: 1px solid %2; border-radius: 12px; }")
          .arg(AppColors::surface.name(), AppColors::border.name()));
  auto* bl = new QVBoxLayout(basics);
  bl->setContentsMargins(16, 16, 16, 16);
  bl->setSpacing(14);
  bl->addWidget(settingLabel(QStringLiteral("基础信息"), core::appFont(14, 600), AppColors::primaryText));
  struct FieldDef {
    const char* label;
    const char* hint;
    int lines;
  };
  // The index is the field's identity: row i is reported through setText(i) and filled from
  // persona.texts[i], so the rows cannot be reordered on their own. The texts are read as UTF-8,
  // hence fromUtf8() below.
  static const FieldDef kFields[4] = {
      {"名称", "给你的协调者起个名字", 1},
      {"决策风格", "描述协调者如何做决策，如\"以用户需求为中心...\"", 2},
      {"说话风格", "描述协调者如何与用户交流，如\"简洁专业...\"", 2},
      {"背景故事", "为协调者编写一个背景故事，让它更有深度", 3},
  };
  for (int i = 0; i < 4; ++i) {
    fields_[i] = new SoulTextField(QString::fromUtf8(kFields[i].label), QString::fromUtf8(kFields[i].hint),
                                   kFields[i].lines,
                                   [this, i](const QString& text) { controller_->setText(i, text); });
    fields_[i]->setObjectName(QStringLiteral("soulField%1").arg(i));
    bl->addWidget(fields_[i]);
  }
  cl->addWidget(basics);

  struct TagDef {
    const char* title;
    const char* hint;
    QColor colour;
  };
  // The loop turns the row number into a List, so the rows have to follow the order of that enum.
  const TagDef kTags[kLists] = {
      {"性格特征", "添加性格特征，如\"细心\"、\"幽默\"", kTagBlue},
      {"价值观", "添加核心价值观，如\"效率\"、\"质量\"", kTagViolet},
      {"优势", "添加协调者的优势，如\"任务拆解\"", kTagGreen},
      {"弱点", "添加协调者的弱点，如\"不擅长...\"", AppColors::warningAmber},
  };
  for (int i = 0; i < kLists; ++i) {
    const List which = static_cast<List>(i);
    tags_[i] = new SoulTagSection(
        QString::fromUtf8(kTags[i].title), QString::fromUtf8(kTags[i].hint), kTags[i].colour,
        [this, which] { addToList(which); },
        [this, which](int index) { controller_->removeEntry(PersonaController::List(which), index); });
    tags_[i]->setObjectName(QStringLiteral("soulTags%1").arg(i));
    cl->addWidget(tags_[i]);
  }

  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(12);
  reset_ = new widgets::ZoOutlineButton(QStringLiteral("重置默认"), QStringLiteral("refresh"));
  reset_->setObjectName(QStringLiteral("soulReset"));
  // With both buttons expanding, the stretch factors 1 and 2 share the row one third to two
  // thirds; when reset_ is hidden, save_ takes all of it.
  reset_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  reset_->setOnPressed([this] { resetSoul(); });
  save_ = new widgets::ZoButton(QStringLiteral("💾 保存灵魂人格"), widgets::ZoButtonVariant::primary,
                                widgets::ZoButtonSize::large);
  save_->setObjectName(QStringLiteral("soulSave"));
  save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  save_->setOnPressed([this] { controller_->save(); });
  buttons_->addWidget(reset_, 1);
  buttons_->addWidget(save_, 2);
  cl->addLayout(buttons_);
  stack_->addWidget(content);

  // Connected before the first render(), which shows whatever state the controller holds by then,
  // so neither an early nor a late answer is missed.
  connect(controller_, &core::Notifier::changed, this, &SoulSection::render);
  connect(controller_, &PersonaController::notice, this,
          [this](const QString& text, bool ok) { ok ? success(this, text) : failure(this, text); });
  render();
}

const PersonaState& SoulSection::state() const { return controller_->state(); }

Json SoulSection::persona() const { return services::personaJson(state().persona); }

// Asks before resetting. open() returns at once and the dialog is modal to its window, so the
// result is handled in the finished handler, not after the call. Both buttons close with accept();
// what tells them apart is the "answer" property, which stays unset when the dialog is closed in
// another way.
void SoulSection::resetSoul() {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("resetSoulDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("重置灵魂人格"));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(16);
  layout->addWidget(settingLabel(QStringLiteral("重置灵魂人格"), core::appFont(18, 600), AppColors::primaryText));
  layout->addWidget(settingLabel(QStringLiteral("确定要重置为默认的灵魂人格吗？这将清除所有自定义设置。"),
                                 core::appFont(14), AppColors::secondaryText));
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"));
  cancel->setObjectName(QStringLiteral("cancelReset"));
  cancel->setProperty("variant", "text");
  auto* confirm = new QPushButton(QStringLiteral("重置"));
  confirm->setObjectName(QStringLiteral("confirmReset"));
  confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 8px 18px; }")
                             .arg(AppColors::errorRed.name()));
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  layout->addLayout(actions);
  // Only the two buttons give an answer; Escape or closing gives none.
  connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    dialog->setProperty("answer", false);
    dialog->accept();
  });
  connect(confirm, &QPushButton::clicked, dialog, [dialog] {
    dialog->setProperty("answer", true);
    dialog->accept();
  });
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    const QVariant answer = dialog->property("answer");
    // An unset property reads as an invalid QVariant, so Escape, like 取消, leaves the persona
    // alone. The dialog can still be read here, because WA_DeleteOnClose deletes it through the
    // event loop.
    if (answer.isValid() && answer.toBool()) controller_->reset();
  });
  dialog->open();
}

// addEntry() returns whether the text was taken. The input is cleared only then, so a rejected
// text stays for the user to correct.
void SoulSection::addToList(List which) {
  QLineEdit* input = tags_[which]->input();
  if (controller_->addEntry(PersonaController::List(which), input->text())) input->clear();
}

// Writes the state into the widgets, those on hidden pages included. Loading wins over an error,
// so the spinner shows even with an error still set.
void SoulSection::render() {
  const PersonaState& s = state();
  stack_->setCurrentIndex(s.loading ? 0 : s.error ? 1 : 2);
  errorText_->setText(QStringLiteral("加载失败: ") + s.error.value_or(QString()));
  badge_->setVisible(s.isCustom);
  reset_->setVisible(s.isCustom);
  save_->setLabel(s.saving ? QStringLiteral("保存中...") : QStringLiteral("💾 保存灵魂人格"));
  save_->setLoading(s.saving);
  // setValue() and setEntries() drop what is already shown, so a render caused by typing does not
  // move the cursor or rebuild the chips.
  for (int i = 0; i < 4; ++i) fields_[i]->setValue(s.persona.texts[i]);
  for (int i = 0; i < kLists; ++i) tags_[i]->setEntries(s.persona.lists[i]);
}

// ---- the sandbox section

namespace {

bool blankText(const QString& text) { return text.trimmed().isEmpty(); }

QFont monospace(int pixelSize) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(pixelSize);
  return f;
}

}  // namespace

bool SandboxSection::loading() const { return controller_->state().loading; }
QString SandboxSection::workspaceDir() const { return controller_->state().workspaceDir; }
QString SandboxSection::connectorExportPath() const { return sandboxConnectorExportPath(workspaceDir()); }
QString SandboxSection::connectorIndexPath() const { return sandboxConnectorIndexPath(workspaceDir()); }
QString SandboxSection::deliveryReportIndexPath() const { return sandboxDeliveryReportIndexPath(workspaceDir()); }
QString SandboxSection::deliveryReviewText() const { return sandboxDeliveryReviewText(workspaceDir()); }
QString SandboxSection::deliveryPathChecklist() const { return sandboxDeliveryPathChecklist(workspaceDir()); }

SandboxSection::SandboxSection(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      go_(std::move(go)),
      controller_(new SandboxPathsController(providers.read(providers::localConfigServiceProvider), this)),
      stack_(new QStackedWidget) {
  // Page 0 is the spinner, page 1 the card. The path labels are made empty here and filled by
  // render().
  setObjectName(QStringLiteral("sandboxSection"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_);

  stack_->addWidget(loadingPage(QStringLiteral("sandboxLoading")));

  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(12);
  bl->addWidget(settingLabel(
      QStringLiteral("这个目录是本地产物落盘目录，也是内容资产、线索和 Connector 交付复核共用的唯一根目录。"),
      core::appFont(13), AppColors::secondaryText));
  reuseText_ = settingLabel(QString(), core::appFont(13), AppColors::secondaryText);
  reuseText_->setObjectName(QStringLiteral("sandboxReuse"));
  bl->addWidget(reuseText_);

  auto* dirRow = new QHBoxLayout;
  dirRow->setSpacing(12);
  dirBox_ = settingLabel(QString(), monospace(13), AppColors::primaryText);
  dirBox_->setObjectName(QStringLiteral("sandboxDir"));
  dirBox_->setMinimumHeight(40);
  dirBox_->setStyleSheet(
      QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                     " padding: 8px 12px;")
          .arg(AppColors::primaryText.name(), AppColors::raisedSurface.name(), AppColors::border.name()));
  dirBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* choose = new widgets::ZoButton(QStringLiteral("选择"), widgets::ZoButtonVariant::accent);
  choose->setObjectName(QStringLiteral("sandboxChoose"));
  choose->setIcon(QStringLiteral("folder_open"));
  choose->setOnPressed([this] { showTextInputDialog(); });
  dirRow->addWidget(dirBox_, 1);
  dirRow->addWidget(choose);
  bl->addLayout(dirRow);

  auto* evidence = new QFrame;
  evidence->setObjectName(QStringLiteral("deliveryPaths"));
  evidence->setStyleSheet(
      QStringLiteral("QFrame#deliveryPaths { background: %1; border: 1px solid %2; border-radius: 10px; }")
          .arg(AppColors::surface.name(), AppColors::border.name()));
  auto* el = new QVBoxLayout(evidence);
  el->setContentsMargins(14, 12, 14, 12);
  el->setSpacing(8);
  el->addWidget(settingLabel(QStringLiteral("Connector 交付路径"), core::appFont(14, 600), AppColors::primaryText));
  // Row i is filled from values[i] in render(); rows 2 and 4 are fixed sentences, the others
  // paths.
  const char* const labels[5] = {"导出目录", "索引文件", "复核说明", "报告索引", "共用规则"};
  for (int i = 0; i < 5; ++i) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    QLabel* label = settingLabel(QString::fromUtf8(labels[i]), core::appFont(12), AppColors::secondaryText);
    label->setFixedWidth(72);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    evidence_[i] = settingLabel(QString(), monospace(12), AppColors::primaryText);
    evidence_[i]->setObjectName(QStringLiteral("evidence%1").arg(i));
    evidence_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(evidence_[i], 1);
    el->addLayout(line);
  }
  review_ = settingLabel(QString(), core::appFont(12), AppColors::secondaryText);
  review_->setObjectName(QStringLiteral("sandboxReview"));
  el->addWidget(review_);
  bl->addWidget(evidence);

  struct ActionDef {
    const char* label;
    const char* icon;
    std::function<void()> run;
  };
  // The position links a row to enabled[i] in render(), so a new or moved action has to be changed
  // there too, along with the loops that count to 9. The functions ask for their path anew when
  // they run, so a saved directory takes effect without rebuilding the buttons.
  const ActionDef defs[9] = {
      {"打开沙箱目录", "folder_open", [this] { openDirectory(workspaceDir()); }},
      {"打开导出目录", "folder_open", [this] { openDirectory(connectorExportPath()); }},
      {"打开索引文件", "open_in_new", [this] { openIndexFile(); }},
      {"复制沙箱目录", "content_copy", [this] { copyPath(workspaceDir(), QStringLiteral("沙箱目录")); }},
      {"复制导出目录", "content_copy",
       [this] { copyPath(connectorExportPath(), QStringLiteral("Connector 导出目录")); }},
      {"复制索引路径", "content_copy",
       [this] { copyPath(connectorIndexPath(), QStringLiteral("Connector 索引文件路径")); }},
      {"复制报告索引", "content_copy",
       [this] { copyPath(deliveryReportIndexPath(), QStringLiteral("交付报告索引路径")); }},
      {"复制检查清单", "fact_check", [this] { copyPath(deliveryPathChecklist(), QStringLiteral("交付路径检查清单")); }},
      {"去 Connector 复核", "verified_user", [this] { go_(QStringLiteral("/connector")); }},
  };
  auto* row = new QWidget;
  auto* flow = new widgets::FlowLayout(row, 10, 10);
  for (int i = 0; i < 9; ++i) {
    auto* b = new widgets::ZoOutlineButton(QString::fromUtf8(defs[i].label), QString::fromLatin1(defs[i].icon));
    b->setObjectName(QStringLiteral("sandboxAction%1").arg(i));
    b->setOnPressed(defs[i].run);
    flow->addWidget(b);
    actions_[i] = b;
  }
  bl->addWidget(row);
  stack_->addWidget(settingsCard(QStringLiteral("沙箱目录"), body, QStringLiteral("sandboxCard")));

  connect(controller_, &core::Notifier::changed, this, &SandboxSection::render);
  connect(controller_, &SandboxPathsController::saved, this, &SandboxSection::showSaved);
  connect(controller_, &SandboxPathsController::saveFailed, this, [this](const QString& text) { failure(this, text); });
  render();
}

// Asks for a directory as plain text, starting from the current one. Nothing is checked here: 确定
// passes the text on as it is, and save() ignores only an empty one. 取消 and Escape end in reject()
// and change nothing.
void SandboxSection::showTextInputDialog() {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("sandboxDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("设置沙箱目录"));
  dialog->setMinimumWidth(460);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);
  layout->addWidget(settingLabel(QStringLiteral("设置沙箱目录"), core::appFont(18, 600), AppColors::primaryText));
  layout->addWidget(settingLabel(QStringLiteral("目录路径"), core::appFont(13), AppColors::secondaryText));
  auto* field = new QLineEdit(workspaceDir());
  field->setObjectName(QStringLiteral("sandboxPathField"));
  field->setPlaceholderText(QStringLiteral("例如: ") + platform::DesktopShell::fallbackSandboxRoot());
  layout->addWidget(field);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"));
  cancel->setObjectName(QStringLiteral("sandboxCancel"));
  cancel->setProperty("variant", "text");
  auto* confirm = new QPushButton(QStringLiteral("确定"));
  confirm->setObjectName(QStringLiteral("sandboxConfirm"));
  confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 8px 18px; }")
                             .arg(AppColors::accentViolet.name()));
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  layout->addLayout(actions);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  // The handler runs while the dialog is closing; WA_DeleteOnClose deletes it later through the
  // event loop, so field can still be read.
  connect(dialog, &QDialog::accepted, this, [this, field] {
    // Exactly as typed: blanks too (the server judges them).
    controller_->save(field->text());
  });
  dialog->open();
}

// Reports the save together with the review hint for the directory now in the state, and offers a
// way to the Connector page. Without a snack bar host for this section nothing is shown.
void SandboxSection::showSaved() {
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
  if (!host) return;
  // The action gets a copy of go_ and not this, so it does not depend on the section still being
  // there when it is pressed.
  Go go = go_;
  host->show(widgets::SnackBar{.text = QStringLiteral("沙箱目录已保存。") + deliveryReviewText(),
                               .kind = widgets::SnackKind::success,
                               .actionLabel = QStringLiteral("去复核"),
                               .onAction = [go] { go(QStringLiteral("/connector")); },
                               .duration = std::nullopt});
}

void SandboxSection::copyPath(const QString& text, const QString& label) {
  if (blankText(text)) return;
  QGuiApplication::clipboard()->setText(text);
  success(this, label + QStringLiteral(" 已复制"));
}

void SandboxSection::openDirectory(const QString& path) {
  // Only a directory: a file the server names would be run by the browser.
  if (blankText(path) || !QFileInfo(path).isDir()) return;
  providers_.read(providers::desktopShellProvider).openPath(path);
}

// The counterpart of openDirectory() for a file, which must exist at the time of the click. The
// button is enabled as soon as the path can be derived, so with no file there yet a click does
// nothing.
void SandboxSection::openIndexFile() {
  const QString path = connectorIndexPath();
  if (blankText(path) || !QFileInfo(path).isFile()) return;
  providers_.read(providers::desktopShellProvider).openPath(path);
}

// Derives the card's texts and button states from the one directory. With "D:\w" in the state the
// first row reads "D:\w\connector_exports\content_assets" on Windows; with a blank directory the
// path rows come back empty and show 未解析到路径 in the muted colour.
void SandboxSection::render() {
  stack_->setCurrentIndex(loading() ? 0 : 1);
  const QString exports = connectorExportPath();
  // Without a directory the text still names the folder, with the key sandbox.workspace_dir in
  // place of the real root.
  reuseText_->setText(blankText(exports) ? QStringLiteral("内容资产、线索导出与本地交付复核都会复用 ") +
                                               joinedNative(QStringLiteral("sandbox.workspace_dir"),
                                                            QStringLiteral("connector_exports/content_assets"))
                                         : QStringLiteral("内容资产、线索导出与本地交付复核都会复用：") + exports);
  dirBox_->setText(workspaceDir());
  const QString values[5] = {
      exports, connectorIndexPath(),
      QStringLiteral("Connector 会从 exports_index.json 回查最近内容/线索导出文件，并检查字段完整性与正文质量。"),
      deliveryReportIndexPath(),
      QStringLiteral("内容资产、线索导出和交付报告都使用同一套 Connector 交付目录，避免出现多套路径。")};
  for (int i = 0; i < 5; ++i) {
    const bool none = values[i].isEmpty();
    evidence_[i]->setText(none ? QStringLiteral("未解析到路径") : values[i]);
    evidence_[i]->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                    .arg((none ? AppColors::mutedText : AppColors::primaryText).name()));
  }
  review_->setText(deliveryReviewText());
  const bool have = !blankText(workspaceDir());
  // In the order of defs in the constructor. Opening or copying the directory and copying the
  // checklist need a directory, the next ones their own derived path, and the last only calls go_,
  // so it stays enabled.
  const bool enabled[9] = {have,
                           !blankText(exports),
                           !blankText(connectorIndexPath()),
                           have,
                           !blankText(exports),
                           !blankText(connectorIndexPath()),
                           !blankText(deliveryReportIndexPath()),
                           have,
                           true};
  for (int i = 0; i < 9; ++i) actions_[i]->setEnabled(enabled[i]);
}

// ---- the update section

namespace {

// A dot with a soft ring: a disc over the full 14 pixels at a quarter of the opacity, and a solid
// one drawn in by 3 on each side, so 8 across. setColour() stores the colour and asks for a
// repaint.
class StatusDot : public QWidget {
 public:
  StatusDot() { setFixedSize(14, 14); }
  void setColour(const QColor& c) {
    colour_ = c;
    update();
  }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint(colour_, 0.25));
    p.drawEllipse(QRectF(rect()));
    p.setBrush(colour_);
    p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
  }

 private:
  QColor colour_ = AppColors::secondaryText;
};

QLabel* versionPill(const QString& label, const QString& value) {
  QLabel* pill = settingLabel(label + QStringLiteral("  ") + value, core::appFont(12, 500), AppColors::secondaryText);
  pill->setObjectName(QStringLiteral("versionPill"));
  pill->setWordWrap(false);
  pill->setStyleSheet(
      QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                     " padding: 4px 12px;")
          .arg(AppColors::secondaryText.name(), AppColors::raisedSurface.name(), AppColors::border.name()));
  return pill;
}

}  // namespace

UpdateSection::UpdateSection(core::AppProviders& providers, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(new UpdateCheckController(providers.read(providers::updateServiceProvider), this)) {
  setObjectName(QStringLiteral("updateSection"));
  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(12);

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(10);
  auto* dot = new StatusDot;
  // StatusDot is local to this source file, so render() casts this pointer back to it. Whatever is
  // stored here must stay a StatusDot.
  dot_ = dot;
  status_ = settingLabel(QString(), core::appFont(14, 600), AppColors::secondaryText);
  status_->setObjectName(QStringLiteral("updateStatus"));
  status_->setWordWrap(false);
  check_ = new widgets::ZoButton(QStringLiteral("检查更新"));
  check_->setObjectName(QStringLiteral("updateCheck"));
  check_->setIcon(QStringLiteral("track_changes"));
  check_->setOnPressed([this] { controller_->check(); });
  statusRow->addWidget(dot_);
  statusRow->addWidget(status_);
  statusRow->addStretch();
  statusRow->addWidget(check_);
  bl->addLayout(statusRow);

  auto* pills = new QHBoxLayout;
  pills->setSpacing(10);
  pills->addWidget(versionPill(QStringLiteral("当前版本"), core::AppConfig::appVersion()));
  pills->addWidget(versionPill(QStringLiteral("发布通道"), core::AppConfig::releaseChannel()));
  pills->addStretch();
  bl->addLayout(pills);

  errorText_ = settingLabel(QString(), core::appFont(13), AppColors::errorRed);
  errorText_->setObjectName(QStringLiteral("updateError"));
  bl->addWidget(errorText_);

  panel_ = new QFrame;
  panel_->setObjectName(QStringLiteral("updatePanel"));
  panel_->setStyleSheet(
      QStringLiteral("QFrame#updatePanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
          .arg(AppColors::surface.name(), tint(AppColors::accentViolet, 0.4).name(QColor::HexArgb)));
  auto* pl = new QHBoxLayout(panel_);
  pl->setContentsMargins(14, 12, 14, 12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  headline_ = settingLabel(QString(), core::appFont(14, 700), AppColors::primaryText);
  headline_->setObjectName(QStringLiteral("updateHeadline"));
  size_ = settingLabel(QString(), core::appFont(12), AppColors::secondaryText);
  size_->setObjectName(QStringLiteral("updateSize"));
  notes_ = new QWidget;
  auto* nl = new QVBoxLayout(notes_);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(2);
  texts->addWidget(headline_);
  texts->addWidget(size_);
  texts->addWidget(notes_);
  download_ = new widgets::ZoButton(QStringLiteral("下载更新"));
  download_->setObjectName(QStringLiteral("updateDownload"));
  download_->setIcon(QStringLiteral("download"));
  pl->addLayout(texts, 1);
  pl->addWidget(download_, 0, Qt::AlignVCenter);
  bl->addWidget(panel_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(settingsCard(QStringLiteral("版本更新"), body, QStringLiteral("updateCard")));
  connect(controller_, &core::Notifier::changed, this, &UpdateSection::render);
  render();
}

void UpdateSection::openDownload(const QString& address) {
  // The feed comes from the network: only a web address goes to the
  // desktop, never a file or a custom scheme that would start a program.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return failure(this, QStringLiteral("下载地址无效"));
  if (!providers_.read(providers::desktopShellProvider).openUrl(url)) failure(this, QStringLiteral("无法打开下载地址"));
}

// Puts the controller's state on the card in two parts: the status line follows a comparison of
// versions, the panel follows hasUpdate(). Before the first answer info is empty, and the line
// invites the user to check.
void UpdateSection::render() {
  const UpdateCheckState& s = controller_->state();
  const std::optional<services::AppUpdateInfo>& info = s.info;
  auto* dot = static_cast<StatusDot*>(dot_);
  QString text = QStringLiteral("点击检查官网版本");
  QColor colour = AppColors::secondaryText;
  if (info) {
    // A result of 0 or below is treated as nothing newer, a result above 0 as a new version.
    if (services::AppUpdateInfo::compareVersions(info->version) <= 0) {
      text = QStringLiteral("当前已是最新版本");
      colour = kTagGreen;
    } else {
      text = QStringLiteral("发现 ") + info->version;
      colour = AppColors::accentViolet;
    }
  }
  status_->setText(text);
  status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
  dot->setColour(colour);
  check_->setLabel(s.checking ? QStringLiteral("检查中") : QStringLiteral("检查更新"));
  check_->setLoading(s.checking);
  errorText_->setVisible(s.error.has_value());
  errorText_->setText(s.error.value_or(QString()));

  const bool show = info && info->hasUpdate();
  panel_->setVisible(show);
  // The texts of a hidden panel are left as they are; the pass that shows it again rewrites them
  // below.
  if (!show) return;
  headline_->setText((info->mustUpdate() ? QStringLiteral("需要升级到 ") : QStringLiteral("可升级到 ")) +
                     info->version);
  size_->setText(QStringLiteral("安装包大小 ") + info->formattedSize());
  // The notes of an earlier answer go first, or they would pile up. They are plain labels with no
  // handler running, so they can be deleted at once, unlike the chips of a tag list.
  while (QLayoutItem* item = notes_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // At most four notes: of six the first four are shown, of two both, and with none the block is
  // hidden below.
  for (int i = 0; i < std::min<qsizetype>(4, info->releaseNotes.size()); ++i) {
    QLabel* note =
        settingLabel(QStringLiteral("· ") + info->releaseNotes[i], core::appFont(12), AppColors::secondaryText);
    note->setObjectName(QStringLiteral("updateNote"));
    notes_->layout()->addWidget(note);
  }
  notes_->setVisible(!info->releaseNotes.isEmpty());
  // Copied, as info refers into the controller's state, which a later check can replace while the
  // button still holds this handler.
  const QString url = info->url;
  if (url.isEmpty()) {
    // Clears the handler of an earlier answer, which would open its old address.
    download_->setOnPressed({});
  } else {
    download_->setOnPressed([this, url] { openDownload(url); });
  }
}

// ---- the storage card

StorageSection::StorageSection(core::AppProviders& providers, QWidget* parent)
    : QFrame(parent), controller_(new StorageController(providers.read(providers::storageUsageServiceProvider), this)) {
  setObjectName(QStringLiteral("storageSection"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  QLabel* heading = settingLabel(QStringLiteral("存储"), core::appFont(16, 600), AppColors::primaryText);
  heading->setObjectName(QStringLiteral("cardTitle"));
  layout->addWidget(heading);
  QWidget* cache = infoItem(QStringLiteral("缓存大小"), QString());
  QWidget* database = infoItem(QStringLiteral("数据库大小"), QString());
  // infoItem() returns only the row, so its value label is looked up by the name given there.
  // Renaming "infoValue" in one place alone would leave null pointers here, which render() uses
  // without a test.
  cacheValue_ = cache->findChild<QLabel*>(QStringLiteral("infoValue"));
  databaseValue_ = database->findChild<QLabel*>(QStringLiteral("infoValue"));
  QWidget* clear = buttonItem(QStringLiteral("清除缓存"), QStringLiteral("清除"), [this] { controller_->clearCache(); });
  layout->addWidget(column({cache, divider(), database, divider(), clear}, 4));
  connect(controller_, &core::Notifier::changed, this, &StorageSection::render);
  connect(controller_, &StorageController::cleared, this, [this] { success(this, QStringLiteral("缓存已清除")); });
  render();
}

void StorageSection::render() {
  const StorageState& s = controller_->state();
  // Until measured the figures are blank rather than a guess.
  cacheValue_->setText(s.usage ? services::formatStorageSize(s.usage->cacheBytes) : QString());
  databaseValue_->setText(s.usage ? services::formatStorageSize(s.usage->databaseBytes) : QString());
}

// ---- the theme card

ThemeSection::ThemeSection(QWidget* parent) : QFrame(parent) {
  // There is no controller: theme_ and animationsEnabled_ are the state, and render_ rebuilds both
  // rows from them after each change. render_ is a stored function so that it can hold the layout
  // bl, a local of this constructor.
  setObjectName(QStringLiteral("themeSection"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  QLabel* heading = settingLabel(QStringLiteral("外观"), core::appFont(16, 600), AppColors::primaryText);
  heading->setObjectName(QStringLiteral("cardTitle"));
  layout->addWidget(heading);
  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(4);
  layout->addWidget(body);
  render_ = [this, bl] {
    while (QLayoutItem* item = bl->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // The rebuild is started by the combo box or switch being replaced, from within its own
        // signal or mouse handler. deleteLater() keeps it alive until that handler has returned;
        // hide() takes it off the page meanwhile.
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    bl->addWidget(dropdownItem(QStringLiteral("主题"), theme_,
                               {QStringLiteral("深色"), QStringLiteral("浅色"), QStringLiteral("跟随系统")},
                               [this](const QString& picked) {
                                 theme_ = picked;
                                 render();
                               }));
    bl->addWidget(divider());
    auto* item = new QWidget;
    auto* animations = new Switch(animationsEnabled_, [this](bool on) {
      animationsEnabled_ = on;
      render();
    });
    animations->setAccessibleName(QStringLiteral("启用动画"));
    row(item, QStringLiteral("启用动画"))->addWidget(animations);
    bl->addWidget(item);
  };
  render();
}

void ThemeSection::render() { render_(); }

// ---- the page

SettingsScreen::SettingsScreen(core::AppProviders& providers, Go go, QWidget* parent) : QWidget(parent) {
  // Puts the title bar above a scroll area and stacks the cards in it. go is copied into the two
  // cards that lead to other pages, the model notice and the sandbox section. Three sections are
  // kept in local pointers, because their controllers decide below when the page counts as loaded.
  setObjectName(QStringLiteral("SettingsScreen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* appBar = new QWidget;
  appBar->setObjectName(QStringLiteral("settingsAppBar"));
  auto* al = new QHBoxLayout(appBar);
  al->setContentsMargins(24, 16, 24, 8);
  QLabel* title = settingLabel(QStringLiteral("系统设置"), core::AppTheme::dark().appBarTitle, AppColors::primaryText);
  title->setObjectName(QStringLiteral("settingsTitle"));
  al->addWidget(title);
  layout->addWidget(appBar);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("settingsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("settingsBody"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(24, 8, 24, 24);
  bl->setSpacing(24);
  bl->addWidget(cloudModelNotice(go));
  auto* soul = new QFrame;
  soul->setObjectName(QStringLiteral("soulCard"));
  soul->setProperty("card", true);
  auto* sl = new QVBoxLayout(soul);
  sl->setContentsMargins(20, 20, 20, 20);
  auto* soulSection = new SoulSection(providers);
  sl->addWidget(soulSection);
  bl->addWidget(soul);
  bl->addWidget(new ThemeSection);
  auto* storage = new StorageSection(providers);
  bl->addWidget(storage);
  auto* sandbox = new SandboxSection(providers, go);
  bl->addWidget(sandbox);
  bl->addWidget(new UpdateSection(providers));
  bl->addWidget(aboutSection());
  bl->addStretch();
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  // Loaded once the sections that read something have their first answer.
  auto settled = [this, persona = &soulSection->controller(), paths = &sandbox->controller(),
                  sizes = &storage->controller()] {
    if (!persona->state().answered) return;
    // loading turns false even when the directory could not be read, as the controller then falls
    // back, so this does not wait for a success. The storage section has to have its figures.
    if (paths->state().loading || !sizes->state().usage) return;
    widgets::PageLoad::markLoaded(this);
  };
  for (core::Notifier* n : std::initializer_list<core::Notifier*>{&soulSection->controller(), &sandbox->controller(),
                                                                   &storage->controller()}) {
    // The answers can come in any order, so each change tests all three again. Changes after the
    // last answer pass the test too, so markLoaded() can be called more than once.
    connect(n, &core::Notifier::changed, this, settled);
  }
  // Covers the case that all the answers were there before the connections were made.
  settled();
}

}  // namespace orbilune::app::screens
