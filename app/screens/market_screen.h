#pragma once
// The skill market page (/market): local skills, the built-in tools and the
// outside market's skills as cards, with a source bar, a category bar, a
// search field, installing and deleting.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/screens/market_model.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace orbilune::app::core {
class AppProviders;
}
namespace orbilune::app::navigation {
class PageNavigation;
}
namespace orbilune::app::widgets {
class FlowLayout;
class RefreshArea;
class ZoButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

class MarketController;

// A pill of the source or the category bar; hover eases in over 150 ms.
class MarketChip : public QWidget {
  Q_OBJECT
 public:
  MarketChip(const QString& id, const QString& label, const QColor& accent, int labelSize,
             std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
  const QString& id() const { return id_; }
  const QString& label() const { return label_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHovered() const { return hovered_; }
  // What the pointer's entering and leaving set.
  void setHovered(bool hovered);
  void tap();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString id_;
  QString label_;
  QColor accent_;
  int labelSize_;
  std::function<void(const QString&)> onTap_;
  bool selected_ = false;
  bool hovered_ = false;
  qreal hover_ = 0;
  QVariantAnimation* hoverAnim_;
};

// One skill as a 280 px card; the whole card is its install target.
class SkillCardView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 280;
  struct Look {
    MarketCard card;
    bool localSource = false;
    bool busy = false;
    bool installed = false;
    bool operator==(const Look&) const = default;
  };
  SkillCardView(Look look, std::function<void()> onInstall, std::function<void()> onDelete,
                QWidget* parent = nullptr);
  const Look& look() const { return look_; }
  QString badgeText() const;
  QString statusText() const;
  bool isHovered() const { return hovered_; }
  void setHovered(bool hovered);
  // Installs unless installed or being installed.
  void tap();
  QWidget* deleteButton() const { return deleteButton_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QColor accent() const;
  void paintStatus();

  Look look_;
  std::function<void()> onInstall_;
  QWidget* deleteButton_ = nullptr;
  QLabel* status_ = nullptr;
  bool hovered_ = false;
  qreal hover_ = 0;
  QVariantAnimation* hoverAnim_;
};

class MarketScreen : public QWidget {
  Q_OBJECT
 public:
  MarketScreen(core::AppProviders& providers, const navigation::PageNavigation& navigation,
               QWidget* parent = nullptr);

  MarketController& controller() const { return *controller_; }
  // The confirmation, then the delete when the answer is yes.
  void confirmDelete(const MarketCard& card);
  // What the resting scroll checks: load more when under 200 px remain.
  void checkScrollEnd();
  std::vector<SkillCardView*> cardViews() const;

 private:
  void render();
  void renderCards(const MarketState& s);
  void fadeIn();

  MarketController* controller_;
  QLineEdit* search_;
  std::vector<MarketChip*> sourceChips_;
  std::vector<MarketChip*> categoryChips_;
  QWidget* categoryBar_;
  QStackedWidget* content_;
  QLabel* loadingText_;
  QLabel* emptyIcon_;
  QLabel* emptyTitle_;
  QLabel* emptyText_;
  widgets::ZoButton* emptyRefresh_;
  QLabel* errorText_;
  widgets::RefreshArea* refresh_;
  QScrollArea* scroll_;
  QLabel* count_;
  QWidget* cards_;
  widgets::FlowLayout* flow_;
  QWidget* noMatch_;
  widgets::ZoButton* loadMore_;
  QTimer* scrollRest_;
  std::vector<SkillCardView::Look> shown_;
  bool marked_ = false;
};

}  // namespace orbilune::app::screens
