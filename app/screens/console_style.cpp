/*
 * Supplies the console's look: it turns JSON values into labels and colours, builds small styled
 * widgets, and paints panels, buttons, chips and toggles by hand. A PanelFrame paints its own
 * surface, while the GlowSurface around it paints its outer glow. Pressing a chip, tab or toggle
 * only reports the wish through a callback or signal; the owner then calls setSelected, setView or
 * setValue, and that changes what is drawn. HeroPanel follows the same path: setInputs pushes a
 * whole state into its chips, pills and buttons. OpsViewTabs and HeroPanel also switch between a
 * row and a stack by width.
 */
#include "app/screens/console_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

#include "app/core/app_theme.h"
#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/width_layout.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::screens::console {

using core::Json;

// Replaces the alpha instead of scaling it, so a colour that is already translucent loses its old
// value. A caller that wants two effects multiplies them first, as ConsoleButton does with its
// fade.
QColor withAlpha(QColor colour, qreal alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

namespace {

// The text form of a present value; none for an absent or null one.
std::optional<QString> textOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return models::textForm(value);
}

// The table is constexpr, so it holds raw literals; a QString is made from a label only when it is
// looked up.
struct Entry {
  const char* id;
  const char16_t* label;
};

// The 9 is part of the type. Raise it when adding a row, and add a colour in platformColor as
// well, or the new platform is drawn in slate.
constexpr std::array<Entry, 9> kPlatformLabels{{{"douyin", u"抖音"},
                                                {"kuaishou", u"快手"},
                                                {"xiaohongshu", u"小红书"},
                                                {"weibo", u"微博"},
                                                {"bilibili", u"B站"},
                                                {"zhihu", u"知乎"},
                                                {"toutiao", u"头条"},
                                                {"baidu", u"百度"},
                                                {"video_account", u"视频号"}}};

}  // namespace

// Has three outcomes: a missing or null value gives the general word for platform, a known id
// gives its label, and any other text is returned unchanged. So "weibo" becomes 微博, while "Weibo"
// stays as it is, since the comparison is case sensitive.
QString platformLabel(const Json& value) {
  const std::optional<QString> text = textOf(value);
  if (!text) return QStringLiteral("平台");
  for (const Entry& e : kPlatformLabels) {
    if (*text == QLatin1String(e.id)) return QString::fromUtf16(e.label);
  }
  return *text;
}

// Nine ids share six colours, so a colour alone does not identify a platform. Missing and unknown
// values both fall through to slate, although platformLabel tells them apart.
QColor platformColor(const Json& value) {
  const QString text = textOf(value).value_or(QString());
  if (text == u"douyin" || text == u"video_account") return palette::cyan;
  if (text == u"kuaishou" || text == u"baidu") return palette::blue;
  if (text == u"xiaohongshu" || text == u"toutiao") return palette::pink;
  if (text == u"weibo") return palette::amber;
  if (text == u"bilibili") return palette::violet;
  if (text == u"zhihu") return palette::green;
  return palette::slate;
}

// An unknown level is shown as its own text rather than as unknown risk, so a new level from the
// data stays readable before it has a label here.
QString riskLabel(const Json& value) {
  const std::optional<QString> text = textOf(value);
  if (!text) return QStringLiteral("风险未知");
  if (*text == u"low") return QStringLiteral("低风险");
  if (*text == u"medium") return QStringLiteral("中风险");
  if (*text == u"high") return QStringLiteral("高风险");
  return *text;
}

// Uses the same three ids as riskLabel. A level added there but not here is drawn in slate, as a
// missing value is.
QColor riskColor(const Json& value) {
  const QString text = textOf(value).value_or(QString());
  if (text == u"low") return palette::green;
  if (text == u"medium") return palette::amber;
  if (text == u"high") return palette::pink;
  return palette::slate;
}

// Missing and blank values give an empty string, and text that cannot be parsed is returned as it
// came, so odd data stays visible. A parsed time is converted to the local zone: 01:30 UTC reads
// 09:30 on a machine at UTC+8. The year is dropped, so the same day in two years looks alike.
QString formatTime(const Json& value) {
  const std::optional<QString> text = textOf(value);
  if (!text || text->trimmed().isEmpty()) return {};
  const std::optional<QDateTime> at = models::parseIso8601(text->toStdString());
  if (!at) return *text;
  return at->toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

// The fallback covers a value that is not an object, a missing key and an explicit null. A present
// value is returned in its text form without a check for blank text, so callers that care must
// test for that themselves.
QString textAt(const Json& obj, const char* key, const QString& fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  return models::textForm(*it);
}

// Returns a reference, either into obj or to one shared null value, so obj must outlive the result
// and must not be a temporary. A missing key and a stored null look the same to the caller.
const Json& valueAt(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// QColor::name() gives only red, green and blue by default, so translucent colours go into style
// sheets through here. Cyan at alpha 0.12 becomes rgba(57,208,255,0.120).
QString cssColour(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Gives the caller both the widget and its layout, so content can be added without a cast. The
// widget has no parent yet and owns the layout; box must point to a valid pointer, as it is
// written without a test.
QWidget* columnWidget(int spacing, QVBoxLayout** box) {
  auto* w = new QWidget;
  auto* b = new QVBoxLayout(w);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(spacing);
  *box = b;
  return w;
}

// --- the frame ----------------------------------------------------------------------------

ToneLevels toneLevels(PanelTone tone) {
  // The values are matched to the fields of ToneLevels by position, so reordering those fields
  // changes the look without a compile error. The tertiary case breaks out to the last return, so
  // that the function also returns something for a value outside the enumerators.
  switch (tone) {
    case PanelTone::primary: return {0.42, 0.14, 34, 0.04, 0.78};
    case PanelTone::secondary: return {0.28, 0.08, 24, 0.02, 0.78};
    case PanelTone::tertiary: break;
  }
  return {0.16, 0.03, 24, 0.01, 0.18};
}

// Content belongs in body_, which has no layout of its own yet: a subclass or owner installs one
// there. The frame's own layout holds nothing but body_ and keeps it kMargin away from the painted
// edge.
PanelFrame::PanelFrame(QColor accent, PanelTone tone, QWidget* parent)
    : QFrame(parent), accent_(std::move(accent)), tone_(tone) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  box->setSpacing(0);
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("panelBody"));
  box->addWidget(body_);
}

// Only describes the shadow. A widget cannot paint outside its own rectangle, so the glow has to
// be drawn by a GlowSurface that contains the frame.
core::BoxShadows PanelFrame::glow() const {
  const ToneLevels t = toneLevels(tone_);
  return {core::BoxShadow{withAlpha(accent_, t.glow), QPointF(0, 12), t.glowBlur, 0}};
}

// Paints from back to front: the solid panel, the accent wash, the border and then the top
// highlight. The order matters because the later layers are translucent and need the earlier ones
// beneath them.
void PanelFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ToneLevels t = toneLevels(tone_);
  // Moving the edges in by half a pixel centres the one pixel pen on whole pixels and keeps it
  // inside the widget, so the border is neither blurred nor cut.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, kRadius, kRadius);
  p.fillPath(path, palette::panel);
  QLinearGradient wash(r.topLeft(), r.bottomRight());
  wash.setColorAt(0, withAlpha(accent_, t.wash));
  wash.setColorAt(0.5, withAlpha(Qt::white, 0.012));
  wash.setColorAt(1, Qt::transparent);
  p.fillPath(path, wash);
  p.setPen(QPen(withAlpha(accent_, t.border), 1));
  p.drawPath(path);
  // The highlight leaves out kMargin at either end, so a frame no wider than both margins would
  // give it a zero or negative width.
  if (r.width() > 2 * kMargin) {
    // Runs from transparent through the accent and back, so the line fades out before it gets to
    // the rounded corners.
    QLinearGradient highlight(r.left() + kMargin, 0, r.right() - kMargin, 0);
    highlight.setColorAt(0, Qt::transparent);
    highlight.setColorAt(0.5, withAlpha(accent_, t.topLine));
    highlight.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(r.left() + kMargin, r.top(), r.width() - 2 * kMargin, 2), highlight);
  }
}

GlowSurface::GlowSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

// A parent is painted before its children, so the glows drawn here end up behind the panels. One
// pass serves all frames below this widget, however deeply they are nested.
void GlowSurface::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  for (PanelFrame* frame : findChildren<PanelFrame*>()) {
    // Also leaves out frames that are inside a hidden page, which would otherwise glow with no
    // panel on top.
    if (!frame->isVisibleTo(this)) continue;
    // A frame's own position is relative to its direct parent, so it is mapped into this widget's
    // coordinates before painting.
    const QRect box(frame->mapTo(this, QPoint(0, 0)), frame->size());
    // Skips frames whose glow cannot touch the area being repainted. The largest blur in
    // toneLevels is 34 and the shadow is moved down by 12, so 48 pixels cover the sides and 48 +
    // 12 = 60 the bottom. A larger blur or offset needs larger margins here.
    if (!box.adjusted(-48, -48, 48, 60).intersects(event->rect())) continue;
    widgets::paintShadows(p, box, PanelFrame::kRadius, frame->glow());
  }
}

// Without margins or spacing the held widget fills the slot exactly, so a slot adds nothing to the
// layout around it.
Slot::Slot(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
}

// Holds at most one widget and owns it. Passing null empties the slot. The new child must not be
// the one already held, as the old one is queued for deletion in either case.
void Slot::set(QWidget* child) {
  if (child_) {
    child_->hide();
    layout()->removeWidget(child_);
    child_->setParent(nullptr);
    // Deletion waits for the event loop, because the swap may have been started by a signal from
    // the old child itself.
    child_->deleteLater();
  }
  child_ = child;
  if (child_) layout()->addWidget(child_);
}

// --- small controls -----------------------------------------------------------------------

QLabel* pill(const QString& label, const QColor& colour, qreal tint, qreal edge, int pixelSize, int weight) {
  auto* l = new QLabel(label);
  // The text can come from data, so it is shown as it is; with automatic detection a label that
  // looks like markup would be rendered as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(core::appFont(pixelSize, weight));
  // Keeps the colour on the widget as a value that can be read back; the style sheet holds it only
  // as part of a string.
  l->setProperty("tagColor", colour);
  l->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 9px; "
                                  "padding: 2px 8px;")
                       .arg(colour.name(), cssColour(withAlpha(colour, tint)), cssColour(withAlpha(colour, edge))));
  // Maximum lets the pill shrink but not grow past its size hint, so a wide row does not stretch
  // it.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

QLabel* inlineTag(const QString& label, const QColor& colour) { return pill(label, colour, 0.12, 0.4); }

QLabel* stateBadge(const QString& label, const QColor& colour) {
  QLabel* l = pill(label, colour, 0.12, 0.32, 11, 800);
  QFont f = l->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  // The style sheet set by pill names no font, so the letter spacing has to be put on the widget's
  // font, by way of a changed copy.
  l->setFont(f);
  return l;
}

QWidget* statusChip(const QString& label, const QString& value, const QColor& colour) {
  auto* chip = new QFrame;
  chip->setObjectName(QStringLiteral("statusChip"));
  chip->setProperty("tagColor", colour);
  // The selector needs the object name: QLabel derives from QFrame, so a bare QFrame rule would
  // put a border around each label inside the chip as well.
  chip->setStyleSheet(QStringLiteral("QFrame#statusChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(cssColour(withAlpha(colour, 0.1)), cssColour(withAlpha(colour, 0.26))));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  auto* dot = new QLabel;
  dot->setFixedSize(8, 8);
  // A radius of 4 on an 8 pixel square makes a circle. The paler border is part of those 8 pixels,
  // so the solid centre is 4 pixels wide.
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; border: 2px solid %2;")
                         .arg(colour.name(), cssColour(withAlpha(colour, 0.35))));
  row->addWidget(dot);
  row->addWidget(widgets::plainLabel(label, core::appFont(12), palette::slate));
  row->addWidget(widgets::plainLabel(value, core::appFont(12, 800), colour));
  chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return chip;
}

// Puts an icon tile, a wrapping title with its subtitle, and an optional widget side by side. The
// text column has the only stretch, so it takes the free width and the outer two keep their sizes.
QWidget* panelHeader(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("panelHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("headerTile"));
  tile->setFixedSize(40, 40);
  tile->setStyleSheet(QStringLiteral("QFrame#headerTile { background: %1; border: 1px solid #2D537B; border-radius: 10px; }")
                          .arg(palette::card.name()));
  auto* tileBox = new QVBoxLayout(tile);
  tileBox->setContentsMargins(0, 0, 0, 0);
  tileBox->addWidget(widgets::iconLabel(icon, palette::cyan, 22), 0, Qt::AlignCenter);
  row->addWidget(tile, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  QLabel* heading = widgets::plainLabel(title, core::appFont(17, 700), Qt::white, widgets::Wrap::Yes);
  heading->setObjectName(QStringLiteral("panelTitle"));
  text->addWidget(heading);
  text->addWidget(widgets::plainLabel(subtitle, core::appFont(12), palette::slate, widgets::Wrap::Yes));
  row->addLayout(text, 1);
  // Null means there is nothing on the right. A widget that is given becomes a child of the header
  // and is deleted with it.
  if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
  return header;
}

// Has the same arrangement as panelHeader, but draws its own background and border, so it can
// stand alone where a list would be.
QWidget* emptyStateCard(const QString& title, const QString& body) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("emptyStateCard"));
  card->setStyleSheet(QStringLiteral("QFrame#emptyStateCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(palette::card.name(), palette::line.name()));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  row->addWidget(widgets::iconLabel(QStringLiteral("hourglass_empty"), palette::slate, 22), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  QLabel* heading = widgets::plainLabel(title, core::appFont(14, 700), Qt::white, widgets::Wrap::Yes);
  heading->setObjectName(QStringLiteral("emptyTitle"));
  text->addWidget(heading);
  text->addWidget(widgets::plainLabel(body, core::appFont(12), palette::slate, widgets::Wrap::Yes));
  row->addLayout(text, 1);
  return card;
}

QFrame* valueBox(const QString& value, const QString& caption, int valueSize, const QColor& captionColour) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("valueBox"));
  box->setStyleSheet(QStringLiteral("QFrame#valueBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                         .arg(palette::card.name(), palette::line.name()));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(2);
  QLabel* v = widgets::plainLabel(value, core::appFont(valueSize, 800), Qt::white);
  // HeroPanel::setInputs finds the label by this object name to update its number, so renaming it
  // here breaks that lookup.
  v->setObjectName(QStringLiteral("value"));
  column->addWidget(v);
  QLabel* c = widgets::plainLabel(caption, core::appFont(12), captionColour);
  c->setObjectName(QStringLiteral("caption"));
  column->addWidget(c);
  return box;
}

// The fill is clamped once here, so painting can rely on a value from 0 to 1: a ratio of 1.4 is
// drawn as a full bar and a negative one as empty.
FillBar::FillBar(qreal fill, QColor colour, QWidget* parent)
    : QWidget(parent), fill_(std::clamp<qreal>(fill, 0, 1)), colour_(std::move(colour)) {
  setObjectName(QStringLiteral("fillBar"));
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FillBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF r(rect());
  p.setBrush(withAlpha(Qt::white, 0.06));
  p.drawRoundedRect(r, 3, 3);
  // An empty bar shows the track alone. Otherwise the fill is a share of the current width, so
  // 0.25 of a 200 pixel bar is 50 pixels, and it follows a resize without being stored.
  if (fill_ <= 0) return;
  p.setBrush(colour_);
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * fill_, r.height()), 3, 3);
}

MiniInfo::MiniInfo(const QString& label, const QString& value, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("miniInfo"));
  setStyleSheet(QStringLiteral("QFrame#miniInfo { background: %1; border: 1px solid %2; border-radius: 10px; }")
                    .arg(cssColour(withAlpha(palette::page, 0.38)), palette::line.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(2);
  // Kept as a member because setValue changes it later; the caption below it is fixed and needs no
  // pointer.
  value_ = widgets::plainLabel(value, core::appFont(14, 700), Qt::white);
  value_->setObjectName(QStringLiteral("value"));
  column->addWidget(value_);
  column->addWidget(widgets::plainLabel(label, core::appFont(11), palette::dim));
  setMinimumWidth(120);
}

void MiniInfo::setValue(const QString& value) { value_->setText(value); }
QString MiniInfo::value() const { return value_->text(); }

// --- buttons and chips ----------------------------------------------------------------------

ConsoleButton::ConsoleButton(const QString& label, const QString& icon, QColor colour, Fill fill, QWidget* parent)
    : QWidget(parent), label_(label), icon_(icon), colour_(std::move(colour)), fill_(fill) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // The closures are asked for the current state, so the name and the enabled flag need no second
  // copy. An icon button has no label and falls back to its tooltip, so give such a button a
  // tooltip or it has no accessible name.
  widgets::makeAccessible(this, {.role = QAccessible::Button,
                                 .press = [this] { press(); },
                                 .name = [this] { return label_.isEmpty() ? toolTip() : label_; },
                                 .enabled = [this] { return isActive(); }});
}

// An empty function is how a button is switched off. The cursor, the accessibility notice and the
// repaint follow only when the active state flips; exchanging one action for another changes
// nothing on screen.
void ConsoleButton::setAction(std::function<void()> action) {
  const bool was = isActive();
  action_ = std::move(action);
  if (was != isActive()) {
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    widgets::notifyStateChanged(this);
    update();
  }
}

// Mouse and accessibility presses both end here, so the test for an empty action is needed in this
// one place.
void ConsoleButton::press() {
  if (action_) action_();
}

// Without an icon there are 28 pixels of padding. With one there are 52, as paintEvent adds 24 for
// the icon and its gap. A label 60 pixels wide therefore asks for 88 or 112. The font has to match
// the one in paintEvent.
QSize ConsoleButton::sizeHint() const {
  if (label_.isEmpty()) return {36, 36};
  const QFontMetrics fm(core::appFont(13, 700));
  return {fm.horizontalAdvance(label_) + (icon_.isEmpty() ? 28 : 52), 36};
}

// Acts on release and only inside the button: a widget keeps receiving the mouse after a press, so
// the user can cancel by dragging off before letting go.
void ConsoleButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}
void ConsoleButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void ConsoleButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void ConsoleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isActive();
  // One factor dims an inactive button. A filled one has an alpha of 0.86 at rest and 0.86 * 0.42,
  // about 0.36, when inactive; hovering has no effect then.
  const qreal fade = on ? 1.0 : 0.42;
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor text = Qt::white;
  if (fill_ == Fill::filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colour_, (hovered_ && on ? 1.0 : 0.86) * fade));
    // Picks text that can be read on the fill. Cyan has a lightness of 156 and gets dark text,
    // while dim has 122 and gets white.
    text = colour_.lightness() > 150 ? QColor(0x06, 0x10, 0x1C) : QColor(Qt::white);
  } else {
    p.setPen(QPen(withAlpha(colour_, 0.7 * fade), 1));
    p.setBrush(withAlpha(colour_, hovered_ && on ? 0.14 : 0.05));
    text = colour_;
  }
  p.drawRoundedRect(r, 10, 10);
  // The ring is drawn inside the button, where the widget can still paint, and shows keyboard
  // users where they are.
  if (hasFocus()) {
    p.setPen(QPen(withAlpha(Qt::white, 0.7), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 8, 8);
  }
  // Applied after both branches, so the label and the icon fade together whichever colour was
  // picked.
  text = withAlpha(text, fade);
  if (label_.isEmpty()) {
    widgets::paintIcon(p, r, icon_, text, 20);
    return;
  }
  const QFont font = core::appFont(13, 700);
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label_);
  const qreal iconWidth = icon_.isEmpty() ? 0 : 24;
  // Centres the icon and the label as one group. The 24 pixels are an 18 pixel icon and a 6 pixel
  // gap.
  qreal x = r.center().x() - (textWidth + iconWidth) / 2;
  if (!icon_.isEmpty()) widgets::paintIcon(p, QRectF(x, r.top(), 18, r.height()), icon_, text, 18);
  p.setFont(font);
  p.setPen(text);
  p.drawText(QRectF(x + iconWidth, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

ChoiceChip::ChoiceChip(Kind kind, const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent), kind_(kind), label_(label), icon_(icon) {
  setObjectName(kind == Kind::tab ? QStringLiteral("opsViewTab") : QStringLiteral("choiceChip"));
  setCursor(Qt::PointingHandCursor);
  // selected_ is the logical state and shown_ the drawn one, from 0 to 1. The animation moves only
  // shown_, and paintEvent reads it to blend the two looks.
  ease_.setDuration(kLookMs);
  ease_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&ease_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toReal();
    update();
  });
  // A filter is announced as a check box because it can be on or off by itself; tabs and modes are
  // announced as one page among several.
  widgets::makeAccessible(this, {.role = kind == Kind::filter ? QAccessible::CheckBox : QAccessible::PageTab,
                                 .press = [this] { press(); },
                                 .name = [this] { return label_; },
                                 .checked = [this] { return selected_; },
                                 .enabled = [this] { return isActive(); }});
}

// Returns early for an unchanged state, so an owner may set all chips each time without restarting
// animations or sending extra notices.
void ChoiceChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  ease_.stop();
  // Starts from what is drawn now and not from an end point. A chip turned back when it is 0.4 of
  // the way carries on from 0.4 instead of jumping.
  ease_.setStartValue(shown_);
  ease_.setEndValue(selected ? 1.0 : 0.0);
  if (isVisible()) {
    ease_.start();
  } else {
    // A chip that is not visible takes its final look at once, so it does not animate when its
    // page is opened later.
    shown_ = selected ? 1.0 : 0.0;
  }
  widgets::notifyStateChanged(this);
  update();
}

// Unlike ConsoleButton there is no repaint here, because a chip's painting does not depend on
// whether it has an action.
void ChoiceChip::setAction(std::function<void()> action) {
  const bool was = isActive();
  action_ = std::move(action);
  if (was != isActive()) widgets::notifyStateChanged(this);
}

void ChoiceChip::press() {
  if (action_) action_();
}

// Measured at one weight whatever the selection. A filter is painted at 800 when selected and at
// 600 when not, so a hint that followed the state would make the row shift at each click.
QSize ChoiceChip::sizeHint() const {
  const QFontMetrics fm(core::appFont(kind_ == Kind::tab ? 14 : 12, 700));
  const int iconWidth = icon_.isEmpty() ? 0 : (kind_ == Kind::tab ? 26 : 20);
  const int height = kind_ == Kind::tab ? 44 : 32;
  return {fm.horizontalAdvance(label_) + iconWidth + 28, height};
}

void ChoiceChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = shown_;
  // Blends each channel in a straight line, alpha included. At 0.5 the red of slate, 145, and of
  // white, 255, give 200. Alpha has to be part of it because some of the resting colours are
  // translucent.
  auto mix = [t](const QColor& a, const QColor& b) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
  };
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fillOff, edgeOff, fg = mix(palette::slate, Qt::white), iconColour = mix(palette::slate, palette::cyan);
  qreal radius = r.height() / 2;
  // Sets the unselected look for each kind. The selected edge is cyan for all three, so only the
  // starting colours, the tab's smaller radius and the mode's cyan text differ.
  switch (kind_) {
    case Kind::tab:
      fillOff = palette::card;
      edgeOff = palette::line;
      radius = 10;
      break;
    case Kind::filter:
      fillOff = withAlpha(Qt::white, 0.03);
      edgeOff = withAlpha(Qt::white, 0.08);
      break;
    case Kind::mode:
      fillOff = Qt::transparent;
      edgeOff = palette::line;
      fg = mix(palette::slate, palette::cyan);
      break;
  }
  const QColor fillOn = kind_ == Kind::mode ? withAlpha(palette::cyan, 0.08) : withAlpha(palette::cyan, 0.14);
  p.setPen(QPen(mix(edgeOff, palette::cyan), 1));
  p.setBrush(mix(fillOff, fillOn));
  p.drawRoundedRect(r, radius, radius);
  if (hasFocus()) {
    p.setPen(QPen(withAlpha(palette::cyan, 0.8), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The focus ring lies 3 pixels further in, so its radius is 3 smaller, but not below 2.
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), std::max<qreal>(radius - 3, 2), std::max<qreal>(radius - 3, 2));
  }
  const QFont font = core::appFont(kind_ == Kind::tab ? 14 : 12, selected_ && kind_ == Kind::filter ? 800 : 600);
  const qreal iconSize = kind_ == Kind::tab ? 20 : 16;
  const qreal iconWidth = icon_.isEmpty() ? 0 : iconSize + 6;
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label_);
  // The icon and label are centred while they fit. When they are too wide the start stays 8 pixels
  // from the left edge, so the beginning of the label remains readable and the end is cut.
  const qreal x = std::max(r.left() + 8, r.center().x() - (textWidth + iconWidth) / 2);
  if (!icon_.isEmpty()) widgets::paintIcon(p, QRectF(x, r.top(), iconSize, r.height()), icon_, iconColour, iconSize);
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QRectF(x + iconWidth, r.top(), r.right() - x - iconWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
             label_);
}

// Shows one chip per option. Pressing a chip only emits the option; the marked chip changes when
// the owner answers with setValue, so a refused choice leaves the old one marked.
ConsoleModeSwitch::ConsoleModeSwitch(std::vector<std::pair<int, QString>> options, int value, QWidget* parent)
    : QWidget(parent), value_(value) {
  setObjectName(QStringLiteral("consoleModeSwitch"));
  auto* flow = new widgets::FlowLayout(this, 8, 8);
  for (const auto& [option, label] : options) {
    auto* chip = new ChoiceChip(ChoiceChip::Kind::mode, label, {});
    chip->setSelected(option == value);
    // The option is copied into the closure, since options is gone once the constructor returns.
    chip->setAction([this, option = option] { emit selected(option); });
    flow->addWidget(chip);
    chips_.emplace_back(option, chip);
  }
}

// A value that matches no option is stored all the same and leaves each chip unselected.
void ConsoleModeSwitch::setValue(int value) {
  value_ = value;
  for (auto& [option, chip] : chips_) chip->setSelected(option == value);
}

// Returns null for a value that has no chip, so test the result before using it.
ChoiceChip* ConsoleModeSwitch::chip(int value) const {
  for (const auto& [option, chip] : chips_) {
    if (option == value) return chip;
  }
  return nullptr;
}

// The switch of a toggle pill: a painted track and thumb.
class ToggleSwitch : public QWidget {
 public:
  // Has no state of its own: the name, the value and the press all go to the pill. The pill is
  // also its Qt parent and deletes it, so the pointer stays valid for as long as the switch is in
  // use.
  explicit ToggleSwitch(TogglePill* pill) : QWidget(pill), pill_(pill) {
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
    widgets::makeAccessible(this, {.role = QAccessible::CheckBox,
                                   .press = [this] { pill_->turn(); },
                                   .name = [this] { return pill_->accessibleName(); },
                                   .checked = [this] { return pill_->value(); }});
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pill_->turn();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = pill_->value();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(on ? withAlpha(palette::cyan, 0.6) : palette::line, 1));
    p.setBrush(on ? withAlpha(palette::cyan, 0.28) : palette::page);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The track is 36 by 20 inside the 38 by 22 widget, which leaves a 14 pixel thumb with a gap
    // of 3 around it. Its left edge is at 4 when off and at 37 - 3 - 14 = 20 when on.
    const qreal d = r.height() - 6;
    const qreal x = on ? r.right() - 3 - d : r.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? palette::cyan : palette::slate);
    p.drawEllipse(QRectF(x, r.top() + 3, d, d));
    if (hasFocus()) {
      p.setPen(QPen(withAlpha(Qt::white, 0.7), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    }
  }

 private:
  TogglePill* pill_;
};

TogglePill::TogglePill(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("togglePill"));
  // The switch reads this name through the pill, so a screen reader gets the title although the
  // focus is on the switch.
  setAccessibleName(title);
  setFixedWidth(114);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(2);
  column->addWidget(widgets::plainLabel(title, core::appFont(13, 700), Qt::white));
  column->addWidget(widgets::plainLabel(subtitle, core::appFont(11), palette::dim, widgets::Wrap::Yes));
  switch_ = new ToggleSwitch(this);
  column->addWidget(switch_, 0, Qt::AlignRight | Qt::AlignBottom);
  // Has to come after switch_ is made, because setValue notifies and repaints it. It also applies
  // the first style sheet.
  setValue(false);
}

// Called by the owner to show a state. It does not call onChanged_, so setting the value in reply
// to a change cannot start a loop.
void TogglePill::setValue(bool value) {
  value_ = value;
  setStyleSheet(QStringLiteral("QFrame#togglePill { background: %1; border: 1px solid %2; border-radius: 10px; }")
                    .arg(palette::card.name(), (value ? palette::cyan : palette::line).name()));
  widgets::notifyStateChanged(switch_);
  switch_->update();
}

// Reports the opposite of the current value but leaves value_ alone. If the owner does not answer
// with setValue, the switch stays where it was.
void TogglePill::turn() {
  if (onChanged_) onChanged_(!value_);
}

// --- the console's frame ------------------------------------------------------------------

OpsViewTabs::OpsViewTabs(std::function<void(OpsView)> onSelect, QWidget* parent)
    : PanelFrame(palette::cyan, PanelTone::tertiary, parent) {
  setObjectName(QStringLiteral("opsViewTabs"));
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, body());
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(10);
  const struct {
    OpsView view;
    const char16_t* label;
    const char* icon;
  } views[] = {{OpsView::command, u"运营指挥", "forum"},
               {OpsView::trends, u"热点总控", "travel_explore"},
               {OpsView::data, u"数据台", "insights"}};
  // Each tab's closure holds its own copy of onSelect and of the view. A press does not mark the
  // tab; that is left to setView.
  for (const auto& v : views) {
    auto* tab = new ChoiceChip(ChoiceChip::Kind::tab, QString::fromUtf16(v.label), QString::fromLatin1(v.icon));
    tab->setAction([onSelect, view = v.view] { onSelect(view); });
    tabs_.emplace_back(v.view, tab);
    row_->addWidget(tab);
  }
  // In a row the stretch keeps the tabs together on the left; when the layout turns into a stack
  // it keeps them at the top.
  row_->addStretch(1);
  new widgets::WidthLayout(body(), [this](int w) { relayout(w); });
}

// Marks the tab of the given view and clears the others, so at most one is marked. Until the first
// call none of them is.
void OpsViewTabs::setView(OpsView view) {
  for (auto& [v, tab] : tabs_) tab->setSelected(v == view);
}

ChoiceChip* OpsViewTabs::tab(OpsView view) const {
  for (const auto& [v, tab] : tabs_) {
    if (v == view) return tab;
  }
  return nullptr;
}

// Below kStackWidth the tabs stand one above the other and may use the full width; from
// kStackWidth on they form a row of equal tabs.
void OpsViewTabs::relayout(int width) {
  const bool stack = width < kStackWidth;
  stacked_ = stack;
  row_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  for (auto& [v, tab] : tabs_) {
    if (stack) {
      // setFixedWidth sets both the minimum and the maximum, so both have to be undone for the tab
      // to follow the panel's width again.
      tab->setMinimumWidth(0);
      tab->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
      tab->setFixedWidth(kTabWidth);
    }
  }
}

namespace {

struct HeroChipKey {
  const char* key;
  const char16_t* label;
};
// The keys are the names looked up in the summary, so they must match its fields; the labels are
// only for display.
constexpr HeroChipKey kHeroChips[] = {
    {"pending_review", u"待审"}, {"scheduled_jobs", u"待发"}, {"pending_replies", u"待回"}, {"accounts", u"账号"}};

}  // namespace

// Builds two blocks, the introduction with its number chips and the loop status with its toggles
// and buttons, and puts both in one layout that relayout can turn. The callbacks come in one
// struct and are kept for as long as the panel exists.
HeroPanel::HeroPanel(HeroActions actions, QWidget* parent)
    : PanelFrame(palette::cyan, PanelTone::secondary, parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("opsHeroPanel"));
  row_ = new QBoxLayout(QBoxLayout::TopToBottom, body());
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(18);

  intro_ = new QWidget;
  auto* intro = new QVBoxLayout(intro_);
  intro->setContentsMargins(0, 0, 0, 0);
  intro->setSpacing(8);
  QLabel* caption = widgets::plainLabel(QStringLiteral("SELF-MEDIA COMMAND GRID"), core::appFont(11, 700), palette::dim);
  QFont spaced = caption->font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  caption->setFont(spaced);
  intro->addWidget(caption);
  intro->addWidget(widgets::plainLabel(QStringLiteral("自媒体指挥台"), core::appFont(30, 800), Qt::white));
  intro->addWidget(widgets::plainLabel(
      QStringLiteral("把热点、内容、审核发布、评论运营和数据复盘收束到一个科幻感更强、节奏更清楚的作战界面里。"),
      core::appFont(13), palette::slate, widgets::Wrap::Yes));
  auto* chips = new QWidget;
  auto* chipFlow = new widgets::FlowLayout(chips, 10, 10);
  for (const HeroChipKey& k : kHeroChips) {
    // Starts at 0 as a placeholder; the chip is stored with its key so that setInputs can find its
    // number.
    QFrame* chip = valueBox(QStringLiteral("0"), QString::fromUtf16(k.label), 22, palette::slate);
    chip->setFixedWidth(104);
    chipFlow->addWidget(chip);
    chips_.emplace_back(k.key, chip);
  }
  intro->addWidget(chips);
  row_->addWidget(intro_, 1);

  loop_ = new QWidget;
  loop_->setObjectName(QStringLiteral("heroLoop"));
  auto* loop = new QVBoxLayout(loop_);
  loop->setContentsMargins(0, 0, 0, 0);
  loop->setSpacing(10);
  QLabel* loopCaption = widgets::plainLabel(QStringLiteral("AUTO LOOP STATUS"), core::appFont(11, 700), palette::dim);
  loopCaption->setFont(spaced);
  loop->addWidget(loopCaption);
  auto* pills = new QWidget;
  auto* pillFlow = new widgets::FlowLayout(pills, 10, 10);
  chain_ = new TogglePill(QStringLiteral("自动串联"), QStringLiteral("热点到发布队列"));
  prepare_ = new TogglePill(QStringLiteral("自动准备"), QStringLiteral("生成待审发布包"));
  confirm_ = new TogglePill(QStringLiteral("人工确认"), QStringLiteral("公开发布不自动化"));
  // The pills' handlers test their callback before calling it, so an owner may leave out the ones
  // it does not need.
  chain_->setOnChanged([this](bool on) {
    if (actions_.setAutoChain) actions_.setAutoChain(on);
  });
  prepare_->setOnChanged([this](bool on) {
    if (actions_.setAutoPrepare) actions_.setAutoPrepare(on);
  });
  // Public publishing is never automated: turning it only ever sets false.
  confirm_->setOnChanged([this](bool) {
    if (actions_.setAutoPublish) actions_.setAutoPublish(false);
  });
  pillFlow->addWidget(chain_);
  pillFlow->addWidget(prepare_);
  pillFlow->addWidget(confirm_);
  loop->addWidget(pills);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  sync_ = new ConsoleButton(QStringLiteral("同步热点库"), QStringLiteral("radar"), palette::cyan,
                            ConsoleButton::Fill::filled);
  agents_ = new ConsoleButton(QStringLiteral("补齐 Agent"), QStringLiteral("hub"), palette::cyan,
                              ConsoleButton::Fill::outlined);
  // The expanding policy and the equal stretch give both buttons the same width, whatever the
  // lengths of their labels.
  sync_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  agents_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(sync_, 1);
  buttons->addWidget(agents_, 1);
  loop->addLayout(buttons);
  row_->addWidget(loop_);

  // Puts the default state into the chips, pills and buttons, so it has to come after all of them
  // are made. It also connects the button actions for the first time.
  setInputs(HeroInputs{});
  new widgets::WidthLayout(body(), [this](int w) { relayout(w); });
}

// Takes a full state each time, so the owner does not have to track what changed. It sends nothing
// back, as setting a pill's value does not call its callback.
void HeroPanel::setInputs(const HeroInputs& in) {
  for (auto& [key, chip] : chips_) {
    chip->findChild<QLabel*>(QStringLiteral("value"))->setText(QString::number(ops::numAt(in.summary, key)));
  }
  chain_->setValue(in.autoChain);
  prepare_->setValue(in.autoPrepare);
  // The pill stands for manual confirmation, the opposite of automatic publishing, so false in the
  // inputs shows it switched on.
  confirm_->setValue(!in.autoPublish);
  // While busy both buttons get an empty action, which dims them and makes presses do nothing. The
  // next inputs with busy off put the real actions back.
  sync_->setAction(in.busy ? std::function<void()>() : actions_.onSync);
  agents_->setAction(in.busy ? std::function<void()>() : actions_.onCreateAgents);
}

// From kSplitWidth on the loop block stands to the right with a fixed width, and the introduction
// takes the rest through its stretch.
void HeroPanel::relayout(int width) {
  split_ = width >= kSplitWidth;
  row_->setDirection(split_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (split_) {
    loop_->setFixedWidth(kLoopWidth);
  } else {
    // Undoes the fixed width from the split view; otherwise the block would stay at kLoopWidth
    // under a wider introduction.
    loop_->setMinimumWidth(0);
    loop_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

ErrorView::ErrorView(std::function<void()> onRetry, QWidget* parent)
    : PanelFrame(palette::pink, PanelTone::primary, parent) {
  setObjectName(QStringLiteral("opsErrorView"));
  setMaximumWidth(560);
  auto* column = new QVBoxLayout(body());
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(12);
  column->addWidget(widgets::iconLabel(QStringLiteral("warning_amber"), palette::pink, 48), 0, Qt::AlignHCenter);
  QLabel* title = widgets::plainLabel(QStringLiteral("运营台加载失败"), core::appFont(20, 800), Qt::white);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  // Empty until setMessage is called, so the owner has to set the text before showing the view.
  message_ = widgets::plainLabel({}, core::appFont(14), palette::slate, widgets::Wrap::Yes);
  message_->setObjectName(QStringLiteral("opsErrorText"));
  message_->setAlignment(Qt::AlignHCenter);
  // Lets the user select the error text with the mouse and copy it, for example into a report.
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(message_);
  auto* retry = new widgets::ZoButton(QStringLiteral("重试"));
  retry->setObjectName(QStringLiteral("opsRetry"));
  retry->setIcon(QStringLiteral("refresh"));
  retry->setOnPressed(std::move(onRetry));
  column->addWidget(retry, 0, Qt::AlignHCenter);
}

void ErrorView::setMessage(const QString& message) { message_->setText(message); }
QString ErrorView::message() const { return message_->text(); }

}  // namespace orbilune::app::screens::console
