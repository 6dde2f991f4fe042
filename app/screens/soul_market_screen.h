#pragma once
// The soul market page (/soul-market): a built-in catalogue of eight persona
// templates ("souls") by category, as cards. Choosing one only says so in a
// snack bar: the page creates no agent and makes no request.

#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace orbilune::app::widgets {
class FlowLayout;
}

namespace orbilune::app::screens {

class MarketChip;

struct Soul {
  QString id;
  QString name;
  QString persona;
  QString category;
  // How often it was used, as shown ("5.2k").
  QString uses;
};

struct SoulCategory {
  QString id;
  QString label;
};

inline constexpr QStringView kAllSouls = u"all";

// The six categories in their order, "all" first.
const std::vector<SoulCategory>& soulCategories();
// The eight souls in catalogue order.
const std::vector<Soul>& soulCatalogue();
// The souls of a category in catalogue order; every soul for "all".
std::vector<Soul> soulsIn(const QString& category);

// The first character of a name (a whole surrogate pair), for an avatar.
QString avatarText(const QString& name);

// One soul as a 300 px card; the whole card is one tap target. Hover eases
// in over 150 ms.
class SoulCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  SoulCard(const Soul& soul, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  // What the avatar shows.
  QString avatarLetter() const;
  bool isHovered() const { return hovered_; }
  // What the pointer's entering and leaving set.
  void setHovered(bool hovered);
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintStrip();

  QString name_;
  std::function<void()> onTap_;
  QLabel* avatar_;
  QLabel* strip_;
  bool hovered_ = false;
  qreal hover_ = 0;
  QVariantAnimation* hoverAnimation_;
};

class SoulMarketScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardGap = 16;
  static constexpr int kFadeMs = 600;

  explicit SoulMarketScreen(QWidget* parent = nullptr);

  QString selectedCategory() const { return selected_; }
  void chooseCategory(const QString& id);
  std::vector<MarketChip*> chips() const { return chips_; }
  std::vector<SoulCard*> cards() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void useSoul(const QString& name);

  QString selected_ = kAllSouls.toString();
  std::vector<MarketChip*> chips_;
  QWidget* content_;
  QWidget* cardsBox_;
  widgets::FlowLayout* flow_;
  bool faded_ = false;
};

}  // namespace orbilune::app::screens
