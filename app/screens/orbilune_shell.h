#pragma once
// The frame around every in-app page: a sidebar of nine tabs and a top bar
// with the page title, an optional back button, the primary delivery
// action, the quick search, the notices and the user menu, over the page
// of the current location. Everything it shows
// follows the location; it keeps no history of its own.

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "app/navigation/page_navigation.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace orbilune::app::core {
class AppProviders;
}  // namespace orbilune::app::core

namespace orbilune::app::navigation {
class Navigator;
}  // namespace orbilune::app::navigation

namespace orbilune::app::screens {

struct ShellTab {
  QString icon;
  QString selectedIcon;
  QString label;
  QString route;
};
const std::array<ShellTab, 9>& shellTabs();

// The tab to highlight for a location (path and query).
int detectShellTab(const QString& location);
QString shellPageTitle(const QString& location);
bool shellShowsBackButton(const QString& location);

// One 68 px tab tile: icon over label, three looks eased over 250 ms, its
// label as a tooltip above it.
class SidebarTab : public QWidget {
  Q_OBJECT
 public:
  SidebarTab(const ShellTab& tab, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  bool hovered() const { return hovered_; }
  QString label() const { return tab_.label; }
  std::function<void()> onTap;
  QSize sizeHint() const override { return {68, 60}; }

 protected:
  bool event(QEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  struct Look {
    QColor background, border, foreground;
  };
  Look target() const;
  void retarget();

  ShellTab tab_;
  bool selected_ = false;
  bool hovered_ = false;
  Look from_, shown_;
  QVariantAnimation* animation_;
};

class OrbiluneShell : public QWidget {
  Q_OBJECT
 public:
  OrbiluneShell(core::AppProviders& providers, navigation::PageNavigation navigation, navigation::Navigator* content,
                const QString& location, QWidget* parent = nullptr);

  // The router's current location; the frame follows it.
  void setLocation(const QString& location);
  QString location() const { return location_; }
  int currentTab() const { return currentTab_; }
  QString title() const;
  bool backButtonShown() const;
  navigation::Navigator* content() const { return content_; }
  // The rows of the top bar that hold the quick search, the notices
  // button and the user menu.
  QWidget* quickSearchSlot() const { return searchSlot_; }
  QWidget* noticesSlot() const { return noticesSlot_; }
  QWidget* userMenuSlot() const { return userSlot_; }

  void navigateToTab(int index);
  void goBack();

 private:
  navigation::PageNavigation navigation_;
  navigation::Navigator* content_;
  QString location_;
  int currentTab_ = 0;
  std::array<SidebarTab*, 9> tabs_{};
  QPushButton* back_;
  QWidget* backGap_;
  QLabel* title_;
  QWidget* searchSlot_;
  QWidget* noticesSlot_;
  QWidget* userSlot_;
};

}  // namespace orbilune::app::screens
