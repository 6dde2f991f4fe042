/*
 * Shows a fixed catalogue of persona cards, filtered by a row of category chips. The selected
 * category id is the one piece of filter state: choosing a chip stores it, and render() then marks
 * the chips and rebuilds the cards from soulsIn(). A card keeps its hover state itself but shares
 * its glow strength with the box around it through a dynamic property, because the glow reaches
 * past the card's edges. Tapping a card comes back to the screen, which answers with a snack bar
 * message. The first show fades the catalogue in and then reports the page as loaded.
 */
#include "app/screens/soul_market_screen.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/screens/market_screen.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/labels.h"
#include "app/widgets/motion.h"
#include "app/widgets/page_load.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app::screens {

using core::AppColors;
using widgets::iconLabel;
using widgets::plainLabel;

namespace {

constexpr int kHoverMs = 150;
constexpr qreal kCardRadius = 16;
constexpr int kAvatarSize = 44;
const QColor kViolet = AppColors::accentViolet;
const QColor kDeepViolet{0xA8, 0x55, 0xF7};

// Writes the alpha as well, as #AARRGGBB, which style sheets accept. QColor::name() without a
// format leaves it out: kDeepViolet gives #ffa855f7 here and #a855f7 there, and a translucent
// colour would turn opaque.
QString rgba(const QColor& c) { return c.name(QColor::HexArgb); }

// The round violet avatar with the name's first character.
QLabel* soulAvatar(const QString& letter) {
  QLabel* avatar = plainLabel(letter, core::appFont(18, 700), AppColors::white);
  avatar->setObjectName(QStringLiteral("soulAvatar"));
  avatar->setFixedSize(kAvatarSize, kAvatarSize);
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setStyleSheet(QStringLiteral("QLabel{color:%1;border-radius:%2px;"
                                       "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %3,stop:1 %4);}")
                            .arg(AppColors::white.name())
                            .arg(kAvatarSize / 2)
                            .arg(kViolet.name(), kDeepViolet.name()));
  return avatar;
}

// The box the cards flow in; it paints the glow of a hovered card under it,
// out past the card's edges.
class SoulCardsBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A widget cannot paint outside its own rectangle, so the parent draws the glow. It paints
    // before its children, which puts the glow beneath the cards.
    for (auto* card : findChildren<SoulCard*>(Qt::FindDirectChildrenOnly)) {
      const qreal glow = card->property("glow").toReal();
      // A card that has not been hovered yet has no such property, which reads as 0. Cards that
      // render() has removed are hidden but remain children until they are deleted, and must not
      // leave a glow behind.
      if (glow <= 0 || card->isHidden()) continue;
      widgets::paintShadows(p, QRectF(card->geometry()), kCardRadius, core::DesignSpec::glowAccent(glow));
    }
  }
};

QWidget* header() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("soulMarketHeader"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  QLabel* tile = iconLabel(QStringLiteral("psychology"), AppColors::white, 24);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("QLabel{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                                     "border-radius:22px;}")
                          .arg(kViolet.name(), kDeepViolet.name()));
  row->addWidget(tile);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* title = plainLabel(QStringLiteral("灵魂市场"), core::appFont(20, 700), AppColors::primaryText);
  title->setObjectName(QStringLiteral("soulMarketTitle"));
  titles->addWidget(title);
  titles->addWidget(
      plainLabel(QStringLiteral("蒸馏人格模板，快速创建专属 AI Agent"), core::appFont(13), AppColors::secondaryText));
  row->addLayout(titles);
  row->addStretch(1);

  auto* badge = new QWidget;
  badge->setObjectName(QStringLiteral("soulMarketBadge"));
  badge->setAttribute(Qt::WA_StyledBackground);
  // The id selector limits the border and fill to the badge. A rule without it would reach the
  // labels inside as well. The radius of 15 px is half the fixed height of 30, which rounds the
  // ends fully.
  badge->setStyleSheet(QStringLiteral("#soulMarketBadge{background:%1;border:1px solid %2;border-radius:15px;}")
                           .arg(rgba(core::withOpacity(kViolet, 0.12)), rgba(core::withOpacity(kViolet, 0.35))));
  badge->setFixedHeight(30);
  auto* inner = new QHBoxLayout(badge);
  inner->setContentsMargins(12, 0, 14, 0);
  inner->setSpacing(6);
  inner->addWidget(iconLabel(QStringLiteral("auto_awesome"), kViolet, 16));
  inner->addWidget(plainLabel(QStringLiteral("人格蒸馏技术"), core::appFont(12, 600), kViolet));
  row->addWidget(badge, 0, Qt::AlignVCenter);
  return bar;
}

QWidget* banner() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("soulMarketBanner"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#soulMarketBanner{background:%1;border:1px solid %2;border-radius:12px;}")
                         .arg(rgba(core::withOpacity(kViolet, 0.08)), rgba(core::withOpacity(kViolet, 0.25))));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  // Aligned to the top so that the icon stays beside the first line when the text wraps on a
  // narrow page.
  row->addWidget(iconLabel(QStringLiteral("lightbulb_outline"), kViolet, 20), 0, Qt::AlignTop);
  QLabel* text = plainLabel(
      QStringLiteral("灵魂是从真实优秀人才蒸馏出的人格模板，可以快速创建具有特定专业能力和思维方式的 AI Agent。"),
      core::appFont(13), AppColors::secondaryText, widgets::Wrap::Yes);
  text->setObjectName(QStringLiteral("soulMarketBannerText"));
  row->addWidget(text, 1);
  return box;
}

}  // namespace

// ---- the catalogue ----

const std::vector<SoulCategory>& soulCategories() {
  // Built on the first call and kept for the rest of the program, so callers may hold the
  // reference. The first entry is the filter that lets everything through and not a category that
  // a soul carries.
  static const std::vector<SoulCategory> categories{
      {kAllSouls.toString(), QStringLiteral("全部")},  {QStringLiteral("coder"), QStringLiteral("开发者")},
      {QStringLiteral("designer"), QStringLiteral("设计师")},    {QStringLiteral("writer"), QStringLiteral("创作者")},
      {QStringLiteral("analyst"), QStringLiteral("分析师")},     {QStringLiteral("helper"), QStringLiteral("助手")},
  };
  return categories;
}

const std::vector<Soul>& soulCatalogue() {
  // The rows are plain UTF-8 literals, converted once by the lambda on first use. The category has
  // to equal one of the ids in soulCategories(), or the entry turns up only under the first chip.
  // The uses column is display text such as 5.2k and cannot be compared as a number.
  static const std::vector<Soul> souls = [] {
    const struct {
      const char* id;
      const char* name;
      const char* persona;
      const char* category;
      const char* uses;
    } rows[] = {
        {"1", "技术大牛", "资深全栈工程师，代码洁癖，热爱开源", "coder", "5.2k"},
        {"2", "产品狂人", "追求极致体验的产品经理，善于发现用户痛点", "helper", "3.8k"},
        {"3", "UX 设计师", "专注细节的设计师，信奉简约美学", "designer", "2.9k"},
        {"4", "数据分析师", "用数据说话，擅长从数据中挖掘洞察", "analyst", "4.1k"},
        {"5", "技术写手", "能将复杂技术用简洁语言表达的内容创作者", "writer", "2.3k"},
        {"6", "架构师", "系统思维，设计可扩展的技术架构", "coder", "3.5k"},
        {"7", "DevOps 工程师", "自动化一切，注重效率和质量", "coder", "2.7k"},
        {"8", "增长黑客", "数据驱动，擅长用户增长和转化优化", "analyst", "1.9k"},
    };
    std::vector<Soul> out;
    for (const auto& r : rows) {
      out.push_back({QString::fromUtf8(r.id), QString::fromUtf8(r.name), QString::fromUtf8(r.persona),
                     QString::fromUtf8(r.category), QString::fromUtf8(r.uses)});
    }
    return out;
  }();
  return souls;
}

// Returns copies in catalogue order. For coder these are the entries 1, 6 and 7. An id that
// matches nothing gives an empty list, and the page then shows no cards.
std::vector<Soul> soulsIn(const QString& category) {
  std::vector<Soul> out;
  for (const Soul& s : soulCatalogue()) {
    if (category == kAllSouls || s.category == category) out.push_back(s);
  }
  return out;
}

QString avatarText(const QString& name) {
  if (name.isEmpty()) return {};
  // QString counts UTF-16 units, and a character outside the basic plane, such as an emoji, takes
  // two. Cutting after one would leave half a pair that cannot be drawn, so both are kept. An
  // ordinary name such as UX 设计师 gives U. The size test guards at(1) for names of a single unit.
  return name.left(name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1);
}

// ---- the card ----

SoulCard::SoulCard(const Soul& soul, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), name_(soul.name), onTap_(std::move(onTap)),
      hoverAnimation_(widgets::hoverAnimation(this, &hover_, kHoverMs)) {
  setObjectName(QStringLiteral("soulCard"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // The glow lies outside the card: the box around repaints with it.
  connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this] {
    // This is the value SoulCardsBox reads when it paints. The slot takes hover_ and not the
    // signal's argument, so hover_ has to be updated before the slot runs.
    setProperty("glow", hover_);
    // geometry() is in the parent's coordinates, as update() on the parent needs. The extra 80 px
    // on each side have to cover the glow's full reach, or traces of it would remain when it
    // shrinks. A card not yet placed in a box has no parent to repaint.
    if (parentWidget()) parentWidget()->update(geometry().adjusted(-80, -80, 80, 80));
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  avatar_ = soulAvatar(avatarText(soul.name));
  top->addWidget(avatar_);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  QLabel* name = plainLabel(soul.name, core::appFont(16, 600), AppColors::primaryText);
  name->setObjectName(QStringLiteral("soulName"));
  titles->addWidget(name);
  auto* usesRow = new QHBoxLayout;
  usesRow->setSpacing(4);
  usesRow->addWidget(iconLabel(QStringLiteral("people"), AppColors::mutedText, 14));
  QLabel* uses = plainLabel(soul.uses + QStringLiteral(" 次使用"), core::appFont(12), AppColors::secondaryText);
  uses->setObjectName(QStringLiteral("soulUses"));
  usesRow->addWidget(uses);
  usesRow->addStretch(1);
  titles->addLayout(usesRow);
  top->addLayout(titles, 1);
  column->addLayout(top);

  QFont italic = core::appFont(13);
  italic.setItalic(true);
  QLabel* persona = plainLabel(QLatin1Char('"') + soul.persona + QLatin1Char('"'), italic,
                               AppColors::secondaryText, widgets::Wrap::Yes);
  persona->setObjectName(QStringLiteral("soulPersona"));
  persona->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:10px 12px;}")
                             .arg(AppColors::secondaryText.name(), rgba(core::withOpacity(AppColors::background, 0.6))));
  column->addWidget(persona);

  strip_ = plainLabel(QStringLiteral("使用此灵魂"), core::appFont(13, 600), kViolet);
  strip_->setObjectName(QStringLiteral("soulUseStrip"));
  strip_->setAlignment(Qt::AlignCenter);
  strip_->setFixedHeight(36);
  column->addWidget(strip_);
  paintStrip();

  // The card is a custom widget, so its button role and name have to be stated for assistive
  // tools. Their press runs the same tap() as the mouse.
  widgets::makeAccessible(this, {.role = QAccessible::Button,
                                 .press = [this] { tap(); },
                                 .name = [this] { return name_ + QStringLiteral(" 使用此灵魂"); }});
}

QString SoulCard::avatarLetter() const { return avatar_->text(); }

// The strip depends on the plain flag hovered_ and switches at once, while the tint, border and
// glow follow the eased hover_. This way the style sheet is set once per change and not on each
// frame.
void SoulCard::paintStrip() {
  strip_->setStyleSheet(
      hovered_ ? QStringLiteral("QLabel{color:%1;border-radius:10px;"
                                "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %2,stop:1 %3);}")
                     .arg(AppColors::white.name(), kViolet.name(), kDeepViolet.name())
               : QStringLiteral("QLabel{color:%1;border-radius:10px;background:%2;}")
                     .arg(kViolet.name(), rgba(core::withOpacity(kViolet, 0.1))));
}

void SoulCard::setHovered(bool hovered) {
  // Repeated calls with the same value must not restyle the strip or start the animation again.
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  paintStrip();
  // The current hover_ goes in with the target, since the pointer can leave before the card is
  // fully lit and the way back then begins from a value between 0 and 1.
  widgets::easeTo(hoverAnimation_, hover_, hovered ? 1.0 : 0.0);
}

void SoulCard::tap() {
  // The callback may be empty, and calling an empty std::function throws.
  if (onTap_) onTap_();
}

void SoulCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving in by half a pixel centres the 1 px border on the outermost pixels. On the bare edge,
  // half of it would be clipped.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, kCardRadius, kCardRadius);
  p.fillPath(path, AppColors::surface);
  // The violet tint deepens with the hover.
  p.fillPath(path, core::withOpacity(kViolet, 0.03 + 0.07 * hover_));
  p.setPen(QPen(core::lerpColor(AppColors::border, core::withOpacity(kViolet, 0.5), hover_), 1));
  p.drawPath(path);
  if (hover_ > 0) {
    // The avatar is a direct child of the card, so its geometry is already in the card's
    // coordinates. It paints after the card and thus covers the middle of its glow. Half the width
    // as radius keeps the glow round.
    const QRectF ring(avatar_->geometry());
    widgets::paintShadows(p, ring, ring.width() / 2, core::DesignSpec::glowAccent(hover_));
  }
  if (hasFocus()) {
    p.setPen(QPen(kViolet, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The focus ring lies 3 px inside the border. Taking the same 3 px off the radius, 16 to 13,
    // keeps the two corners parallel.
    p.drawRoundedRect(box.adjusted(3, 3, -3, -3), kCardRadius - 3, kCardRadius - 3);
  }
}

void SoulCard::enterEvent(QEnterEvent*) { setHovered(true); }
void SoulCard::leaveEvent(QEvent*) { setHovered(false); }
void SoulCard::mouseReleaseEvent(QMouseEvent* e) {
  // The tap counts on release and only inside the card, so a press can still be called off by
  // dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// ---- the screen ----

SoulMarketScreen::SoulMarketScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SoulMarketScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#SoulMarketScreen{background:%1;}").arg(AppColors::background.name()));
  auto* column = new QVBoxLayout(this);
  // There is no bottom margin here, so the scrolling cards run to the page's lower edge. The 24 px
  // below the last card belong to the scrolled body instead.
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(16);
  column->addWidget(header());

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("soulCategoryBar"));
  auto* chips = new QHBoxLayout(bar);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(8);
  for (const SoulCategory& c : soulCategories()) {
    auto* chip = new MarketChip(c.id, c.label, kViolet, 13, [this](const QString& id) { chooseCategory(id); });
    chip->setObjectName(QStringLiteral("soulChip_") + c.id);
    // Kept so that render() can mark the chosen chip. Both chips_ and flow_ have to be filled in
    // before the render() at the end of this constructor.
    chips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addWidget(bar);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("soulMarketScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #soulMarketBody{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("soulMarketBody"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 24);
  bl->setSpacing(20);
  bl->addWidget(banner());
  cardsBox_ = new SoulCardsBox;
  cardsBox_->setObjectName(QStringLiteral("soulCards"));
  flow_ = new widgets::FlowLayout(cardsBox_, kCardGap, kCardGap);
  flow_->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(cardsBox_);
  bl->addStretch(1);
  scroll->setWidget(body);
  // Only the scrolling part fades in on the first show. The header and the chips are there from
  // the start.
  content_ = scroll;
  column->addWidget(scroll, 1);

  render();
}

void SoulMarketScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page can be hidden and shown again, but the fade and the loaded mark belong to the first
  // show alone.
  if (faded_) return;
  faded_ = true;
  // Loaded once the catalogue shows in full.
  widgets::fadeIn(content_, kFadeMs, [this] { widgets::PageLoad::markLoaded(this); });
}

void SoulMarketScreen::chooseCategory(const QString& id) {
  // Tapping the selected chip keeps the existing cards, and with them any hover or focus they
  // have.
  if (id == selected_) return;
  selected_ = id;
  render();
}

// Asks the layout and not the box's children, because removed cards stay children until they are
// deleted. The order is that of the catalogue.
std::vector<SoulCard*> SoulMarketScreen::cards() const {
  std::vector<SoulCard*> out;
  for (int i = 0; i < flow_->count(); ++i) {
    if (auto* card = qobject_cast<SoulCard*>(flow_->itemAt(i)->widget())) out.push_back(card);
  }
  return out;
}

void SoulMarketScreen::render() {
  for (MarketChip* chip : chips_) chip->setSelected(chip->id() == selected_);
  // takeAt() gives up ownership of the item and moves the rest forward, so index 0 is taken until
  // nothing is left. Deleting the item does not delete its widget, which needs its own call.
  while (QLayoutItem* item = flow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so an event still being delivered to a card does not
      // find it gone. Hiding it now keeps it from showing among the new cards meanwhile.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const Soul& soul : soulsIn(selected_)) {
    // The souls are temporary copies that end with this loop, so the callback has to hold its own
    // copy of the name.
    const QString name = soul.name;
    flow_->addWidget(new SoulCard(soul, [this, name] { useSoul(name); }));
  }
}

void SoulMarketScreen::useSoul(const QString& name) {
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
  // Without a host for this screen a tap shows nothing.
  if (!host) return;
  // A second tap shows the message again at once rather than after the
  // first one's time.
  host->show({.text = QStringLiteral("使用灵魂: ") + name, .background = AppColors::primaryBlue, .replaceCurrent = true});
}

}  // namespace orbilune::app::screens
