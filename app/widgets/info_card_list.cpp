/*
 * Shows cards in a list view whose contents are painted, not built from widgets. The model holds
 * the cards; the delegate reads them through the list, measures a card in sizeHint() and draws it
 * in paint(), and the list turns keys and mouse releases into cardTapped() or actionPressed().
 * Drawing and hit testing take the button places from the same actionRects(), and sizing and
 * drawing take the text width from the same textColumn(), so each pair stays in step. The list's
 * picked_ tells paint() which part of the current card gets the blue outline.
 */
#include "app/widgets/info_card_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/workbench_cards.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {

constexpr int kGap = 12;       // between cards
constexpr int kInset = 4;      // room for the shadow inside the item
constexpr int kPad = 20;       // inside the card
constexpr int kDot = 10;
constexpr int kTitleRow = 24;
constexpr int kLineGap = 6;
constexpr int kButtonHeight = 32;
constexpr int kButtonPadX = 14;
constexpr qreal kRadius = 16;

QFont titleFont() { return core::appFont(16, 600); }
QFont lineFont() { return core::appFont(13); }
QFont buttonFont() { return core::appFont(14, 500); }

// Width to reserve for the buttons, with 8 px of gap counted for each: texts 30 and 40 px wide
// need 30 + 28 + 8 and 40 + 28 + 8, together 142.
int buttonsWidth(const InfoCardData& card) {
  const QFontMetrics m(buttonFont());
  int w = 0;
  for (const QString& a : card.actions) w += m.horizontalAdvance(a) + 2 * kButtonPadX + 8;
  return w;
}

// The item's rectangle less the room for the shadow and, at the bottom, the gap to the next card:
// a 400 by 100 item holds a card of 392 by 80.
QRect cardBox(const QRect& item) { return item.adjusted(kInset, kInset, -kInset, -kInset - kGap); }

// The text column: after the dot, before the buttons.
QRect textColumn(const QRect& item, const InfoCardData& card) {
  const QRect box = cardBox(item);
  const int left = box.left() + kPad + kDot + 12;
  const int right = box.right() - kPad - (card.actions.isEmpty() ? 0 : buttonsWidth(card) + 8);
  return QRect(left, box.top() + kPad, std::max(40, right - left), box.height() - 2 * kPad);
}

int linesHeight(const InfoCardData& card, int width) {
  const QFontMetrics m(lineFont());
  int h = 0;
  for (const QString& line : card.lines) {
    h += kLineGap + m.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, line).height();
  }
  return h;
}

}  // namespace

void InfoCardModel::setCards(std::vector<InfoCardData> cards) {
  // Equal cards cause no reset, so a reload that brings nothing new leaves the current card and
  // the picked button as they are.
  if (cards == cards_) return;
  beginResetModel();
  cards_ = std::move(cards);
  endResetModel();
}

int InfoCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant InfoCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const InfoCardData& card = cards_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return card.title;
    case Qt::AccessibleTextRole:
      // Title A, badge B and lines x and y read as "A，B。x；y".
      return QStringList{card.title, card.badge}.join(QStringLiteral("，")) + QStringLiteral("。") +
             card.lines.join(QStringLiteral("；"));
    case Qt::AccessibleDescriptionRole:
      return card.actions.join(QStringLiteral("，"));
    default:
      return {};
  }
}

InfoCardDelegate::InfoCardDelegate(InfoCardList* list) : QStyledItemDelegate(list), list_(list) {}

// Places the buttons from the right edge inward, last one first, and puts each rectangle at the
// front, so rects[i] belongs to card.actions[i]; painting, clicks and the keyboard pick count on
// that.
std::vector<QRect> InfoCardDelegate::actionRects(const QRect& item, const InfoCardData& card) {
  std::vector<QRect> rects;
  const QRect box = cardBox(item);
  const QFontMetrics m(buttonFont());
  int right = box.right() - kPad + 1;
  // The button is taller than the title row: (24 - 32) / 2 = -4 lifts it 4 px, which centres it on
  // the title.
  const int top = box.top() + kPad + (kTitleRow - kButtonHeight) / 2;
  for (qsizetype i = card.actions.size() - 1; i >= 0; --i) {
    const int w = m.horizontalAdvance(card.actions[i]) + 2 * kButtonPadX;
    rects.insert(rects.begin(), QRect(right - w, top, w, kButtonHeight));
    right -= w + 8;
  }
  return rects;
}

QSize InfoCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const auto& cards = list_->cardModel()->cards();
  if (index.row() >= static_cast<int>(cards.size())) return {};
  const InfoCardData& card = cards[static_cast<size_t>(index.row())];
  const int width = std::max(200, list_->viewport()->width());
  const QRect column = textColumn(QRect(0, 0, width, 1000), card);
  // The taller of text and buttons decides: a card with one button and no lines takes 32, and 32 +
  // 40 + 8 + 12 = 92 for the whole item. The height of 1000 above has no effect, as just the
  // column's width is read.
  const int content = std::max(kTitleRow + linesHeight(card, column.width()), card.actions.isEmpty() ? 0 : kButtonHeight);
  return {width, content + 2 * kPad + 2 * kInset + kGap};
}

void InfoCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& cards = list_->cardModel()->cards();
  if (index.row() >= static_cast<int>(cards.size())) return;
  const InfoCardData& card = cards[static_cast<size_t>(index.row())];
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // Half a pixel inward, so the 1 px border covers whole pixels instead of blurring over two.
  const QRectF box = QRectF(cardBox(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
  paintShadows(*painter, box, kRadius, core::DesignSpec::cardShadow());
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool current = (option.state & QStyle::State_HasFocus) && list_->hasFocus();
  painter->setBrush(hovered ? AppColors::raisedSurface : AppColors::surface);
  // With the keyboard on the card itself its border turns blue; once a button is picked, the
  // outline moves to that button further down.
  painter->setPen(QPen(current && list_->pickedAction() < 0 ? AppColors::primaryBlue : AppColors::border, 1));
  painter->drawRoundedRect(box, kRadius, kRadius);

  const QRect column = textColumn(option.rect, card);
  // The dot, level with the title.
  painter->setPen(Qt::NoPen);
  painter->setBrush(card.color);
  painter->drawEllipse(QRectF(cardBox(option.rect).left() + kPad, column.top() + (kTitleRow - kDot) / 2.0, kDot, kDot));

  // Title, elided to leave room for the badge.
  const QSizeF badge = card.badge.isEmpty() ? QSizeF() : Badge::sizeFor(card.badge);
  const int titleWidth = column.width() - (badge.isEmpty() ? 0 : static_cast<int>(badge.width()) + 10);
  painter->setFont(titleFont());
  painter->setPen(AppColors::primaryText);
  const QString title = QFontMetrics(titleFont()).elidedText(card.title, Qt::ElideRight, std::max(20, titleWidth));
  const QRect titleBox(column.left(), column.top(), std::max(20, titleWidth), kTitleRow);
  painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  if (!badge.isEmpty()) {
    // Measured on the elided title, so the badge follows the visible text: a title drawn 80 px
    // wide puts it 90 px from the column's left.
    const qreal x = column.left() + QFontMetrics(titleFont()).horizontalAdvance(title) + 10;
    Badge::paint(*painter, QRectF(QPointF(x, column.top() + (kTitleRow - badge.height()) / 2), badge), card.badge,
                 card.color);
  }

  // The lines, wrapped.
  painter->setFont(lineFont());
  painter->setPen(AppColors::secondaryText);
  // From here y must advance as linesHeight() counts, or the last lines run out of the card.
  int y = column.top() + kTitleRow;
  const QFontMetrics lm(lineFont());
  for (const QString& line : card.lines) {
    y += kLineGap;
    const QRect r = lm.boundingRect(QRect(column.left(), y, column.width(), 10000), Qt::TextWordWrap, line);
    painter->drawText(QRect(column.left(), y, column.width(), r.height()), Qt::AlignLeft | Qt::TextWordWrap, line);
    y += r.height();
  }

  // The buttons.
  const std::vector<QRect> buttons = actionRects(option.rect, card);
  painter->setFont(buttonFont());
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (current && list_->pickedAction() == static_cast<int>(i)) {
      painter->setPen(QPen(AppColors::primaryBlue, 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(buttons[i]).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    painter->setPen(AppColors::primaryBlue);
    painter->drawText(buttons[i], Qt::AlignCenter | Qt::TextSingleLine, card.actions[static_cast<qsizetype>(i)]);
  }
  painter->restore();
}

InfoCardList::InfoCardList(QWidget* parent) : QListView(parent), model_(new InfoCardModel(this)) {
  setObjectName(QStringLiteral("infoCardList"));
  setModel(model_);
  setItemDelegate(new InfoCardDelegate(this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setResizeMode(QListView::Adjust);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  viewport()->setAutoFillBackground(false);
  // Connected after setModel(), so the view's own reset runs first; the other way round it would
  // clear the current card chosen here.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    picked_ = -1;
    if (model_->rowCount() > 0) setCurrentIndex(model_->index(0));
  });
}

void InfoCardList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // A button's place means nothing on another card, so the pick goes back to the card itself.
  picked_ = -1;
  QListView::currentChanged(current, previous);
}

void InfoCardList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return QListView::keyPressEvent(event);
  const int actions = static_cast<int>(model_->cards()[static_cast<size_t>(index.row())].actions.size());
  switch (event->key()) {
    case Qt::Key_Right:
      // Stops at the last button: with two, -1 goes to 0, then 1, and stays at 1. A card without
      // buttons gives min(0, -1), so the pick stays on the card.
      picked_ = std::min(picked_ + 1, actions - 1);
      // The current index has not changed, so the view has no reason of its own to repaint.
      viewport()->update();
      return;
    case Qt::Key_Left:
      picked_ = std::max(picked_ - 1, -1);
      viewport()->update();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (picked_ >= 0) {
        emit actionPressed(index.row(), picked_);
      } else {
        emit cardTapped(index.row());
      }
      return;
    default:
      QListView::keyPressEvent(event);
  }
}

void InfoCardList::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return;
  const QRect item = visualRect(index);
  // indexAt() also finds the item in its shadow margin and in the gap below the card; a release
  // there taps nothing.
  if (!cardBox(item).contains(at)) return;
  const std::vector<QRect> buttons = InfoCardDelegate::actionRects(item, model_->cards()[static_cast<size_t>(index.row())]);
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Returns at once, so a button press is not also reported as a tap on the card.
    if (buttons[i].contains(at)) return emit actionPressed(index.row(), static_cast<int>(i));
  }
  emit cardTapped(index.row());
}

}  // namespace orbilune::app::widgets
