#pragma once
// The list of cards of a workbench page, as a model and a painted view: a
// card shows a dot in its colour, the title with a badge, secondary lines
// and, at its right edge, text buttons. A tap on a button presses it; a tap
// elsewhere on the card taps the card. By keyboard the arrows pick a card,
// Left and Right pick the card itself or one of its buttons, and Enter or
// Space presses what is picked. Texts are painted as plain text.

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>

#include <vector>

namespace orbilune::app::widgets {

struct InfoCardData {
  QString title;
  QString badge;
  QStringList lines;
  QColor color;
  // The text buttons at the right, left to right.
  QStringList actions;
  bool operator==(const InfoCardData&) const = default;
};

class InfoCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setCards(std::vector<InfoCardData> cards);
  const std::vector<InfoCardData>& cards() const { return cards_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the title; accessible text: title, badge and lines;
  // accessible description: the buttons.
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<InfoCardData> cards_;
};

class InfoCardList;

class InfoCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit InfoCardDelegate(InfoCardList* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a card's buttons sit in its item rectangle, left to right.
  static std::vector<QRect> actionRects(const QRect& item, const InfoCardData& card);

 private:
  InfoCardList* list_;
};

class InfoCardList : public QListView {
  Q_OBJECT
 public:
  explicit InfoCardList(QWidget* parent = nullptr);

  InfoCardModel* cardModel() const { return model_; }
  void setCards(std::vector<InfoCardData> cards) { model_->setCards(std::move(cards)); }
  // Which part of the current card the keyboard picked: -1 the card, else
  // a button's place.
  int pickedAction() const { return picked_; }

 signals:
  void cardTapped(int row);
  void actionPressed(int row, int action);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  InfoCardModel* model_;
  int picked_ = -1;
};

}  // namespace orbilune::app::widgets
