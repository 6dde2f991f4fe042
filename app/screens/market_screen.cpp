/*
 * Draws the skill list and passes user input to a MarketController, which owns the state. Taps,
 * search edits and scrolling call the controller; its changed signal brings control back to
 * render(), which reads the whole state again and sets the chips, the visible page and the cards.
 * Chips and cards therefore don't change the selection or the installed status themselves when
 * tapped. Cards are built for one fixed Look and are replaced, not updated, when the list of looks
 * differs from the one last drawn. The constructor has to finish building the widgets before it
 * starts the controller, because render() writes to them.
 */
#include "app/screens/market_screen.h"

#include <QDialog>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/core/providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/market_controller.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/motion.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

using core::AppColors;
using widgets::iconLabel;
using widgets::plainLabel;

namespace {

constexpr int kHoverMs = 150;
constexpr int kFadeMs = 600;
// The wait after the last scroll movement before checkScrollEnd() runs; each further movement
// starts it again.
constexpr int kScrollRestMs = 150;
constexpr int kLoadMoreMargin = 200;
constexpr int kCardGap = 16;

const QColor kGreen{0x10, 0xB9, 0x81};
const QColor kTeal{0x14, 0xB8, 0xA6};

// Stacks the parts in the middle of a new page by putting equal stretches above and below them.
// The page has no parent yet and owns the parts through its layout, so the caller must put it in a
// stack or a layout.
QWidget* centred(std::initializer_list<QWidget*> parts, const QString& name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* l = new QVBoxLayout(page);
  l->addStretch();
  for (QWidget* w : parts) l->addWidget(w, 0, Qt::AlignHCenter);
  l->addStretch();
  return page;
}

}  // namespace

// ---- chips ----

MarketChip::MarketChip(const QString& id, const QString& label, const QColor& accent, int labelSize,
                       std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), id_(id), label_(label), accent_(accent), labelSize_(labelSize), onTap_(std::move(onTap)),
      hoverAnim_(widgets::hoverAnimation(this, &hover_, kHoverMs)) {
  // The id becomes part of the object name, so ids must differ between chips for each to be found
  // by name.
  setObjectName(QStringLiteral("marketChip_") + id);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // The callbacks read the members when they are called, so the reported name and checked state
  // follow the chip without being set again. Press goes through the same tap() as the mouse.
  widgets::makeAccessible(this, {.role = QAccessible::PageTab,
                                 .press = [this] { tap(); },
                                 .name = [this] { return label_; },
                                 .checked = [this] { return selected_; }});
}

// render() calls this for each chip on every state change, so an unchanged value returns before
// the accessibility notice and the repaint. It doesn't call onTap_, which keeps a redraw from
// feeding back into the controller.
void MarketChip::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  widgets::notifyStateChanged(this);
  update();
}

// hovered_ holds the target and hover_ the animated progress between 0 and 1 that paintEvent()
// mixes the colors with. Repeating the same value doesn't restart the animation.
void MarketChip::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  widgets::easeTo(hoverAnim_, hover_, hovered ? 1.0 : 0.0);
}

void MarketChip::tap() {
  if (onTap_) onTap_(id_);
}

// Measures with the selected weight of 600 even though an unselected chip draws at 400, so the row
// doesn't shift when the selection moves. The additions give 16 px on the left and right and 8 px
// above and below the text.
QSize MarketChip::sizeHint() const {
  const QFontMetrics fm(core::appFont(labelSize_, 600));
  return {fm.horizontalAdvance(label_) + 32, fm.height() + 16};
}

void MarketChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 1 px pen is centred on its path, so the half pixel inset keeps the whole stroke inside the
  // widget. A chip 30 px high gets a box of 29 px and a radius of 14.5, which makes the ends full
  // half circles.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = box.height() / 2;
  QColor fill = Qt::transparent;
  QColor border = Qt::transparent;
  QColor text = AppColors::secondaryText;
  if (selected_) {
    fill = core::withOpacity(accent_, 0.15);
    border = accent_;
    text = accent_;
  } else {
    // Only an unselected chip mixes by hover_; a selected one already shows its full accent and
    // looks the same under the pointer.
    fill = core::lerpColor(QColor(Qt::transparent), AppColors::surface, hover_);
    border = core::lerpColor(QColor(Qt::transparent), core::withOpacity(accent_, 0.5), hover_);
    text = core::lerpColor(AppColors::secondaryText, accent_, hover_);
  }
  // At rest the border is fully transparent, and then no pen is set at all.
  p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  p.setPen(text);
  p.setFont(core::appFont(labelSize_, selected_ ? 600 : 400));
  p.drawText(rect(), Qt::AlignCenter, label_);
  if (hasFocus()) {
    p.setPen(QPen(core::withOpacity(accent_, 0.8), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  }
}

void MarketChip::enterEvent(QEnterEvent*) { setHovered(true); }
void MarketChip::leaveEvent(QEvent*) { setHovered(false); }
// Acting on release, and only if the pointer is still inside, lets the user cancel a press by
// dragging off the chip before letting go.
void MarketChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// ---- skill card ----

SkillCardView::SkillCardView(Look look, std::function<void()> onInstall, std::function<void()> onDelete,
                             QWidget* parent)
    : QWidget(parent), look_(std::move(look)), onInstall_(std::move(onInstall)),
      hoverAnim_(widgets::hoverAnimation(this, &hover_, kHoverMs)) {
  setObjectName(QStringLiteral("skillCard"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_Hover);
  // Refers to the member, not to the look parameter, which the initializer list has already moved
  // from.
  const MarketCard& card = look_.card;
  // Built-in skills are told apart by the prefix of their id alone; accent() and badgeText() make
  // the same test and must stay in step with it.
  const bool builtin = card.id.startsWith(models::kBuiltinCardPrefix);
  const QColor tint = accent();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 14);
  outer->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  auto* tile = new QLabel;
  tile->setFixedSize(40, 40);
  {
    // The pixmap has 80 by 80 device pixels at a ratio of 2, so the painter works in 40 by 40
    // logical units and the tile stays sharp on high density displays.
    QPixmap pm(80, 80);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter tp(&pm);
    tp.setRenderHint(QPainter::Antialiasing);
    const bool gear = look_.localSource || builtin;
    QLinearGradient g(0, 0, 40, 40);
    g.setColorAt(0, gear ? kGreen : tint);
    g.setColorAt(1, gear ? kTeal : tint.darker(130));
    tp.setPen(Qt::NoPen);
    tp.setBrush(g);
    tp.drawRoundedRect(QRectF(0, 0, 40, 40), 10, 10);
    widgets::paintIcon(tp, QRectF(0, 0, 40, 40), gear ? QStringLiteral("settings") : QStringLiteral("extension"),
                       AppColors::white, 22);
    // The painter is still in scope when the label takes the pixmap, so painting has to be ended
    // explicitly first.
    tp.end();
    tile->setPixmap(pm);
  }
  top->addWidget(tile, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  const QFont nameFont = core::appFont(15, 600);
  // What is left for the name beside the tile: 280 - 32 for the margins - 40 for the tile - 12 for
  // the gap = 196 px. A longer name is elided to that and stays readable in full in the tooltip.
  const int nameWidth = kWidth - 32 - 40 - 12;
  QLabel* name = plainLabel(QFontMetrics(nameFont).elidedText(card.name, Qt::ElideRight, nameWidth), nameFont,
                            AppColors::primaryText);
  name->setObjectName(QStringLiteral("skillName"));
  name->setToolTip(card.name);
  titles->addWidget(name);
  QLabel* badge = plainLabel(badgeText(), core::appFont(11, 500), tint);
  badge->setObjectName(QStringLiteral("skillBadge"));
  badge->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:6px;padding:1px 8px;}")
                           .arg(tint.name(), core::withOpacity(tint, 0.15).name(QColor::HexArgb)));
  titles->addWidget(badge, 0, Qt::AlignLeft);
  top->addLayout(titles, 1);
  outer->addLayout(top);

  const QFont descFont = core::appFont(13);
  // The four average characters subtracted below are slack, since wrapping at a word can leave the
  // end of the first line unused. With an average width of 7 px the limit is 248 * 2 - 28 = 468
  // px.
  const QFontMetrics dfm(descFont);
  // Two lines at most: elide to roughly two lines' width, then wrap.
  QLabel* desc = plainLabel(dfm.elidedText(card.desc, Qt::ElideRight, (kWidth - 32) * 2 - dfm.averageCharWidth() * 4),
                            descFont, AppColors::secondaryText, widgets::Wrap::Yes);
  desc->setObjectName(QStringLiteral("skillDesc"));
  // A fixed height of two lines keeps the bottom row at the same place for short, long and empty
  // descriptions.
  desc->setFixedHeight(dfm.lineSpacing() * 2 + 2);
  desc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  outer->addWidget(desc);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  // Install counts and ratings are shown only for skills that are neither local nor built in.
  if (!look_.localSource && !builtin) {
    bottom->addWidget(iconLabel(QStringLiteral("download"), AppColors::mutedText, 14));
    QLabel* installs = plainLabel(card.installs, core::appFont(12), AppColors::secondaryText);
    installs->setObjectName(QStringLiteral("skillInstalls"));
    bottom->addWidget(installs);
    bottom->addSpacing(8);
    bottom->addWidget(iconLabel(QStringLiteral("star"), AppColors::warningAmber, 14));
    QLabel* rating = plainLabel(models::ratingText(card.rating), core::appFont(12), AppColors::secondaryText);
    rating->setObjectName(QStringLiteral("skillRating"));
    bottom->addWidget(rating);
  }
  // onDelete isn't kept in a member: it moves into the button here, or is dropped. Without the
  // button deleteButton() returns null.
  if (look_.localSource && onDelete) {
    auto* del = new widgets::ZoIconBtn(QStringLiteral("delete_outline"), QStringLiteral("删除技能"),
                                       widgets::ZoIconBtnVariant::ghost);
    del->setObjectName(QStringLiteral("skillDelete"));
    del->setColor(AppColors::errorRed);
    del->setOnPressed(std::move(onDelete));
    deleteButton_ = del;
    bottom->addWidget(del);
  }
  bottom->addStretch();
  // While busy, the spinner takes the place of the status label and status_ stays null, which
  // paintStatus() checks for. The choice holds for the life of the card, because a change of busy
  // arrives as a new card.
  if (look_.busy) {
    auto* spin = new widgets::ZoLoading(16);
    spin->setObjectName(QStringLiteral("skillBusy"));
    bottom->addWidget(spin);
  } else {
    status_ = plainLabel(statusText(), core::appFont(12, 600), tint);
    status_->setObjectName(QStringLiteral("skillStatus"));
    bottom->addWidget(status_);
    // Gives the label its first style; later calls come from hover changes.
    paintStatus();
  }
  outer->addLayout(bottom);

  // The enabled state mirrors the guard in tap(), so assistive technology doesn't offer an install
  // that would do nothing. The two conditions have to change together.
  widgets::makeAccessible(this, {.role = QAccessible::Button,
                                 .press = [this] { tap(); },
                                 .name = [this] { return look_.card.name + QLatin1Char(' ') + statusText(); },
                                 .enabled = [this] { return !look_.installed && !look_.busy; }});
}

// The local source and the built-in prefix are tested before the author, so such a card is green
// whoever wrote it. Of the others, the official author gets blue and everyone else violet.
QColor SkillCardView::accent() const {
  if (look_.localSource || look_.card.id.startsWith(models::kBuiltinCardPrefix)) return kGreen;
  return look_.card.author == u"官方" ? AppColors::primaryBlue : AppColors::accentViolet;
}

// The local source wins over the built-in prefix, so a built-in id listed among the local skills
// shows the local badge. For built-in cards the author field is ignored.
QString SkillCardView::badgeText() const {
  if (look_.localSource) return QStringLiteral("本地");
  if (look_.card.id.startsWith(models::kBuiltinCardPrefix)) return QStringLiteral("官方");
  return look_.card.author;
}

QString SkillCardView::statusText() const {
  return look_.installed ? QStringLiteral("已安装") : QStringLiteral("安装");
}

// The filled style marks the label as something to press, so an installed card keeps the pale one
// even under the pointer.
void SkillCardView::paintStatus() {
  if (!status_) return;
  const QColor tint = accent();
  const bool full = hovered_ && !look_.installed;
  status_->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:3px 12px;}")
                             .arg(full ? AppColors::white.name() : tint.name(),
                                  full ? tint.name() : core::withOpacity(tint, 0.1).name(QColor::HexArgb)));
}

// hovered_ follows the pointer on every card, but on an installed one the animation target stays 0
// and neither the glow nor the border tint appears.
void SkillCardView::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  paintStatus();
  widgets::easeTo(hoverAnim_, hover_, hovered && !look_.installed ? 1.0 : 0.0);
}

// Mouse and accessibility presses both end here, so this one guard stops a second install of a
// skill that is installed or in progress.
void SkillCardView::tap() {
  if (look_.installed || look_.busy) return;
  if (onInstall_) onInstall_();
}

void SkillCardView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 4 px inset leaves room for the glow, whose widest ring grows the box by 4 px and so ends
  // exactly at the widget's edge. A wider glow needs a larger inset.
  const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
  const QColor tint = accent();
  if (hover_ > 0) {
    // A soft glow in the accent, fading in with the hover.
    for (int i = 4; i >= 1; --i) {
      // The widest ring is drawn first and the smaller ones overlap it, so the tint deepens toward
      // the card. At full hover the outermost pixel has one layer of 5 %, while the four layers
      // beside the card add up to 1 - 0.95^4, about 18.5 %. The radius grows with the ring to keep
      // the corners concentric.
      p.setPen(Qt::NoPen);
      p.setBrush(core::withOpacity(tint, 0.05 * hover_));
      p.drawRoundedRect(box.adjusted(-i, -i, i, i), 14 + i, 14 + i);
    }
  }
  p.setPen(QPen(core::lerpColor(AppColors::border, core::withOpacity(tint, 0.5), hover_), 1));
  // The body is painted after the glow, so the rings stay visible only outside its edge.
  p.setBrush(AppColors::surface);
  p.drawRoundedRect(box, 14, 14);
  if (hasFocus()) {
    p.setPen(QPen(tint, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
  }
}

void SkillCardView::enterEvent(QEnterEvent*) { setHovered(true); }
void SkillCardView::leaveEvent(QEvent*) { setHovered(false); }
void SkillCardView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// ---- screen ----

MarketScreen::MarketScreen(core::AppProviders& providers, const navigation::PageNavigation&, QWidget* parent)
    : QWidget(parent),
      controller_(new MarketController(providers.read(providers::marketServiceProvider), this)),
      scrollRest_(new QTimer(this)) {
  setObjectName(QStringLiteral("MarketScreen"));
  // A plain QWidget subclass doesn't paint a style sheet background without this attribute. The
  // selector by object name keeps the rule off the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#MarketScreen{background:%1;}").arg(AppColors::background.name()));
  auto* column = new QVBoxLayout(this);
  // There is no bottom margin, so the cards scroll right down to the edge of the screen; the
  // scrolled body brings its own 24 px at its end.
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(14);

  // Header: the title tile and the search field.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* tile = iconLabel(QStringLiteral("store"), AppColors::white, 22);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("QLabel{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                                     "border-radius:12px;}")
                          .arg(AppColors::primaryBlue.name(), AppColors::accentViolet.name()));
  header->addWidget(tile);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* title = plainLabel(QStringLiteral("技能市场"), core::appFont(20, 700), AppColors::primaryText);
  title->setObjectName(QStringLiteral("marketTitle"));
  titles->addWidget(title);
  titles->addWidget(plainLabel(QStringLiteral("发现和安装 AI 技能"), core::appFont(13), AppColors::secondaryText));
  header->addLayout(titles);
  header->addStretch();
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("marketSearch"));
  search_->setPlaceholderText(QStringLiteral("搜索技能..."));
  search_->setAccessibleName(QStringLiteral("搜索技能"));
  search_->setFixedWidth(280);
  // A painted icon inside the field: a line-edit action would be a nameless
  // button to assistive technology.
  search_->setTextMargins(26, 0, 0, 0);
  QLabel* glass = iconLabel(QStringLiteral("search"), AppColors::mutedText, 18);
  glass->setParent(search_);
  // Lets a click on the icon reach the field beneath it and put the cursor there.
  glass->setAttribute(Qt::WA_TransparentForMouseEvents);
  search_->setFixedHeight(38);
  // Centres the 18 px icon in the fixed 38 px height, which gives y = 10. The position is set
  // once, so changing the field's height means changing this too.
  glass->move(10, (38 - 18) / 2);
  // Each edit goes to the controller at once, with no delay added here. render() never writes the
  // text back into the field, so a redraw can't disturb typing.
  connect(search_, &QLineEdit::textChanged, controller_, &MarketController::search);
  header->addWidget(search_);
  column->addLayout(header);

  // Builds one row of chips from pairs of id and label and also records the chips in the given
  // vector, which is how render() reaches them later. Each chip keeps its own copy of onTap.
  auto bar = [](std::vector<MarketChip*>& chips, const std::vector<std::pair<QString, QString>>& rows,
                const QColor& accent, int size, std::function<void(const QString&)> onTap) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (const auto& [id, label] : rows) {
      auto* chip = new MarketChip(id, label, accent, size, onTap);
      chips.push_back(chip);
      l->addWidget(chip);
    }
    l->addStretch();
    return w;
  };
  // The ids are the same constants that render() compares with the state's source, so a tap comes
  // back as the selected chip.
  QWidget* sources = bar(sourceChips_,
                         {{kSourceLocal, QStringLiteral("本地技能")},
                          {kSourceOfficial, QStringLiteral("内置技能")},
                          {kSourceMarket, QStringLiteral("市场")}},
                         AppColors::primaryBlue, 13, [this](const QString& id) { controller_->chooseSource(id); });
  sources->setObjectName(QStringLiteral("marketSources"));
  column->addWidget(sources);
  // Kept in a member, unlike the source bar, because render() hides it for the local source.
  categoryBar_ = bar(categoryChips_,
                     {{QStringLiteral("all"), QStringLiteral("全部")},
                      {QStringLiteral("dev"), QStringLiteral("开发")},
                      {QStringLiteral("ops"), QStringLiteral("运维")},
                      {QStringLiteral("data"), QStringLiteral("数据")},
                      {QStringLiteral("design"), QStringLiteral("设计")}},
                     AppColors::accentViolet, 12, [this](const QString& id) { controller_->chooseCategory(id); });
  categoryBar_->setObjectName(QStringLiteral("marketCategories"));
  column->addWidget(categoryBar_);

  // render() selects pages by number, so the order in which they are added below is fixed: 0
  // loading, 1 empty, 2 error, 3 cards. A page inserted in between would shift the later ones.
  content_ = new QStackedWidget;
  content_->setObjectName(QStringLiteral("marketContent"));

  // Loading.
  auto* ring = new widgets::ZoLoading(40);
  loadingText_ = plainLabel({}, core::appFont(14), AppColors::secondaryText);
  loadingText_->setObjectName(QStringLiteral("marketLoadingText"));
  content_->addWidget(centred({ring, loadingText_}, QStringLiteral("marketLoading")));

  // Empty.
  emptyIcon_ = iconLabel(QStringLiteral("extension"), AppColors::mutedText, 56);
  emptyTitle_ = plainLabel({}, core::appFont(17, 600), AppColors::primaryText);
  emptyTitle_->setObjectName(QStringLiteral("marketEmptyTitle"));
  emptyText_ = plainLabel({}, core::appFont(13), AppColors::secondaryText);
  emptyText_->setObjectName(QStringLiteral("marketEmptyText"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyRefresh_ = new widgets::ZoButton(QStringLiteral("刷新"));
  emptyRefresh_->setObjectName(QStringLiteral("marketEmptyRefresh"));
  emptyRefresh_->setIcon(QStringLiteral("refresh"));
  // Fetches the market only, which fits because render() shows this button for the market source
  // alone. The retry button on the error page calls the general refresh() instead.
  emptyRefresh_->setOnPressed([this] { controller_->fetchMarket(); });
  content_->addWidget(centred({emptyIcon_, emptyTitle_, emptyText_, emptyRefresh_}, QStringLiteral("marketEmpty")));

  // Error.
  errorText_ = plainLabel({}, core::appFont(13), AppColors::secondaryText, widgets::Wrap::Yes);
  errorText_->setObjectName(QStringLiteral("marketErrorText"));
  errorText_->setAlignment(Qt::AlignCenter);
  errorText_->setMaximumWidth(520);
  auto* retry = new widgets::ZoButton(QStringLiteral("重试"));
  retry->setObjectName(QStringLiteral("marketRetry"));
  retry->setIcon(QStringLiteral("refresh"));
  retry->setOnPressed([this] { controller_->refresh(); });
  QLabel* errorTitle = plainLabel(QStringLiteral("加载失败"), core::appFont(17, 600), AppColors::primaryText);
  errorTitle->setObjectName(QStringLiteral("marketErrorTitle"));
  content_->addWidget(centred({iconLabel(QStringLiteral("error_outline"), AppColors::errorRed, 56), errorTitle,
                               errorText_, retry},
                              QStringLiteral("marketError")));

  // Cards.
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("marketScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The area and its body are transparent so that the background set on the screen shows between
  // the cards.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, #marketCardsBody{background:transparent;}"));
  scroll_->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("marketCardsBody"));
  body->setAutoFillBackground(false);
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 4, 0, 24);
  bl->setSpacing(12);
  count_ = plainLabel({}, core::appFont(13), AppColors::secondaryText);
  count_->setObjectName(QStringLiteral("marketCount"));
  bl->addWidget(count_);
  cards_ = new QWidget;
  cards_->setObjectName(QStringLiteral("marketCards"));
  flow_ = new widgets::FlowLayout(cards_, kCardGap, kCardGap);
  flow_->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(cards_);
  QLabel* noMatchTitle = plainLabel(QStringLiteral("未找到匹配的技能"), core::appFont(16, 600), AppColors::primaryText);
  noMatchTitle->setObjectName(QStringLiteral("marketNoMatch"));
  noMatch_ = centred({iconLabel(QStringLiteral("search_off"), AppColors::mutedText, 48), noMatchTitle,
                      plainLabel(QStringLiteral("尝试其他关键词或切换分类"), core::appFont(12), AppColors::mutedText)},
                     QStringLiteral("marketNoMatchPanel"));
  // The panel centres its parts with stretches, which need height to work with; the body's own
  // bottom stretch would otherwise take the free space.
  noMatch_->setMinimumHeight(240);
  bl->addWidget(noMatch_);
  loadMore_ = new widgets::ZoButton(QStringLiteral("加载更多"), widgets::ZoButtonVariant::link);
  loadMore_->setObjectName(QStringLiteral("marketLoadMore"));
  loadMore_->setIcon(QStringLiteral("expand_more"));
  loadMore_->setOnPressed([this] { controller_->loadMore(); });
  bl->addWidget(loadMore_, 0, Qt::AlignHCenter);
  // Holds the cards at the top when they don't fill the viewport.
  bl->addStretch();
  scroll_->setWidget(body);
  // Wraps the scroll area, so it is this widget and not scroll_ that becomes page 3.
  refresh_ = new widgets::RefreshArea(scroll_);
  refresh_->setObjectName(QStringLiteral("marketRefresh"));
  connect(refresh_, &widgets::RefreshArea::refreshRequested, this, [this] { controller_->refresh(); });
  content_->addWidget(refresh_);
  column->addWidget(content_, 1);

  // Every scroll movement restarts this one-shot timer, so a long fling causes one check after it
  // comes to rest and not one per step.
  scrollRest_->setSingleShot(true);
  scrollRest_->setInterval(kScrollRestMs);
  connect(scrollRest_, &QTimer::timeout, this, &MarketScreen::checkScrollEnd);
  // The overload without arguments is chosen on purpose: start(int) would take the scroll position
  // sent by valueChanged as the new interval in milliseconds.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, scrollRest_, qOverload<>(&QTimer::start));

  // Connected only now, when all the widgets exist: the pointers render() uses have no initial
  // values in the class. It also comes before start(), so that a change signalled during start()
  // isn't lost.
  connect(controller_, &MarketController::changed, this, &MarketScreen::render);
  connect(controller_, &MarketController::notice, this, [this](const QString& text, bool success) {
    widgets::showSnackBar(this, text, success ? widgets::SnackKind::success : widgets::SnackKind::error);
  });
  controller_->start();
  // Draws the first state even if start() hasn't signalled a change yet.
  render();
  fadeIn();
}

void MarketScreen::fadeIn() { widgets::fadeIn(content_, kFadeMs); }

// Reads the cards from the layout in display order. Cards that a redraw has taken out and that
// still wait for deletion are not included.
std::vector<SkillCardView*> MarketScreen::cardViews() const {
  std::vector<SkillCardView*> out;
  for (int i = 0; i < flow_->count(); ++i) {
    if (auto* card = qobject_cast<SkillCardView*>(flow_->itemAt(i)->widget())) out.push_back(card);
  }
  return out;
}

// Compares the distance left to the end with the margin: at a maximum of 1000, position 850 leaves
// 150 px and loads, while 800 leaves exactly 200 and doesn't.
void MarketScreen::checkScrollEnd() {
  const MarketState& s = controller_->state();
  if (!hasMorePages(s)) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->maximum() - bar->value() < kLoadMoreMargin) controller_->loadMore();
}

// Runs on every changed signal and once from the constructor. It derives everything from the
// current state and not from what changed, so it can be called at any time after the widgets are
// built.
void MarketScreen::render() {
  const MarketState& s = controller_->state();
  for (MarketChip* chip : sourceChips_) chip->setSelected(chip->id() == s.source);
  for (MarketChip* chip : categoryChips_) chip->setSelected(chip->id() == s.category);
  categoryBar_->setVisible(s.source != kSourceLocal);

  // contentFor() decides which kind of page applies; the switch only fills in that page and brings
  // it up.
  const MarketContent shown = contentFor(s);
  switch (shown.kind) {
    case MarketContentKind::loading:
      loadingText_->setText(shown.text);
      content_->setCurrentIndex(0);
      break;
    case MarketContentKind::error:
      errorText_->setText(shown.text);
      content_->setCurrentIndex(2);
      break;
    case MarketContentKind::empty:
      // The texts are set again each time because one page serves all three sources; the last
      // branch covers the built-in skills.
      if (s.source == kSourceMarket) {
        emptyIcon_->setPixmap(widgets::makeIcon(QStringLiteral("store"), AppColors::mutedText, 56).pixmap(56, 56));
        emptyTitle_->setText(QStringLiteral("暂无市场技能"));
        emptyText_->setText(QStringLiteral("市场暂时没有可用的技能\n请检查网络连接或稍后重试"));
      } else if (s.source == kSourceLocal) {
        emptyIcon_->setPixmap(widgets::makeIcon(QStringLiteral("folder_off"), AppColors::mutedText, 56).pixmap(56, 56));
        emptyTitle_->setText(QStringLiteral("暂无本地技能"));
        emptyText_->setText(QStringLiteral("从官方或第三方市场安装技能后将在此处显示"));
      } else {
        emptyIcon_->setPixmap(widgets::makeIcon(QStringLiteral("extension"), AppColors::mutedText, 56).pixmap(56, 56));
        emptyTitle_->setText(QStringLiteral("暂无内置技能"));
        emptyText_->setText(QStringLiteral("系统内置技能将在此处显示"));
      }
      emptyRefresh_->setVisible(s.source == kSourceMarket);
      content_->setCurrentIndex(1);
      break;
    case MarketContentKind::cards:
      renderCards(s);
      content_->setCurrentIndex(3);
      break;
  }
  // Ends the pull indicator on any result, an error or an empty list included, but keeps it while
  // the state still counts as loading.
  if (refresh_->isRefreshing() && shown.kind != MarketContentKind::loading) refresh_->setRefreshing(false);
  // Reports the page as loaded once, as soon as the local skills are no longer loading. The market
  // may still be fetching then; marked_ stops later redraws from reporting again.
  if (!marked_ && !s.loadingLocal) {
    marked_ = true;
    widgets::PageLoad::markLoaded(this);
  }
}

// Applies the category and the search to the current source's cards and rebuilds the widgets only
// if the outcome differs from shown_, which mirrors the cards in flow_ in the same order.
void MarketScreen::renderCards(const MarketState& s) {
  const bool local = s.source == kSourceLocal;
  const bool more = hasMorePages(s);
  const std::vector<MarketCard> cards = filterCards(currentCards(s), s.category, s.search);
  // Counts the cards left after filtering. The plus sign says that further pages exist, so 20
  // matches with more to load read as "共 20+ 个技能".
  count_->setText(QStringLiteral("共 ") + QString::number(cards.size()) + (more && !local ? QStringLiteral("+") : QString()) +
                  QStringLiteral(" 个技能"));
  std::vector<SkillCardView::Look> looks;
  looks.reserve(cards.size());
  for (const MarketCard& card : cards) {
    // Only the card whose id is being installed becomes busy; the others keep their look during an
    // install.
    looks.push_back({.card = card,
                     .localSource = local,
                     .busy = s.installing && s.installingId == card.id,
                     .installed = isSkillInstalled(s, card.id)});
  }
  // Visibility and the count are set before the comparison below, because they also depend on
  // whether more pages exist, which is not part of a Look. After an early return the load button
  // would otherwise stay stale.
  noMatch_->setVisible(cards.empty());
  cards_->setVisible(!cards.empty());
  loadMore_->setVisible(!cards.empty() && more && !local);
  // Look compares all its fields, so an unchanged list keeps its widgets along with their hover
  // and focus.
  if (looks == shown_) return;
  shown_ = looks;
  // Later: the card whose tap started this redraw is still on the stack.
  while (QLayoutItem* item = flow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The old card remains a child of cards_ until the event loop deletes it, so it is hidden to
      // keep it from showing among the new ones.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the layout item to the caller, and deleting the item doesn't delete its
    // widget, so both need their own cleanup.
    delete item;
  }
  for (const SkillCardView::Look& look : shown_) {
    // The callbacks take a copy. A reference into shown_ would dangle once a redraw assigns a new
    // list, which can happen while the callback is still running.
    const MarketCard card = look.card;
    std::function<void()> onDelete;
    // For the other sources onDelete stays empty, and the card then leaves out its delete button.
    if (local) onDelete = [this, card] { confirmDelete(card); };
    flow_->addWidget(new SkillCardView(look, [this, card] { controller_->install(card); }, std::move(onDelete)));
  }
}

// Returns as soon as the dialog is open; the answer comes later through finished. The dialog is
// modal to its window but doesn't block this call.
void MarketScreen::confirmDelete(const MarketCard& card) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("marketDeleteDialog"));
  dialog->setProperty("themed", true);
  dialog->setWindowTitle(QStringLiteral("删除技能"));
  // The dialog frees itself when it is answered or closed, so each request builds a new one and no
  // pointer to it is kept.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* l = new QVBoxLayout(dialog);
  l->setContentsMargins(24, 20, 24, 20);
  l->setSpacing(16);
  l->addWidget(plainLabel(QStringLiteral("删除技能"), core::appFont(17, 600), AppColors::primaryText));
  QLabel* text = plainLabel(QStringLiteral("确定要删除技能「") + card.name + QStringLiteral("」吗？此操作不可撤销。"),
                            core::appFont(14), AppColors::secondaryText, widgets::Wrap::Yes);
  text->setObjectName(QStringLiteral("marketDeleteText"));
  l->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new widgets::ZoButton(QStringLiteral("取消"), widgets::ZoButtonVariant::secondary);
  cancel->setObjectName(QStringLiteral("marketDeleteCancel"));
  cancel->setOnPressed([dialog] { dialog->reject(); });
  auto* confirm = new widgets::ZoButton(QStringLiteral("删除"), widgets::ZoButtonVariant::danger);
  confirm->setObjectName(QStringLiteral("marketDeleteConfirm"));
  confirm->setOnPressed([dialog] { dialog->accept(); });
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  l->addLayout(buttons);
  // The card is captured by copy because the argument may belong to a card widget that a redraw
  // deletes while the dialog is open. Passing this as context drops the connection if the screen
  // goes away first.
  connect(dialog, &QDialog::finished, this, [this, card](int result) {
    // Cancel, Escape and closing the window all give a result other than Accepted and leave the
    // skill in place.
    if (result == QDialog::Accepted) controller_->remove(card);
  });
  dialog->open();
}

}  // namespace orbilune::app::screens
