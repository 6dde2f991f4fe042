#pragma once
// The search box of the shell's top bar. While the user types it shows a
// preview of the best matches under the box; Enter (or "查看全部") opens
// the full results over the window. It searches ten navigation shortcuts
// by keyword and the workspace's brands, plans, assets and review items,
// loaded anew for every search; choosing a hit opens its list page.

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/pending.h"
#include "app/core/providers.h"
#include "app/screens/quick_search_controller.h"

class QLabel;
class QLineEdit;
class QListView;
class QVariantAnimation;

namespace orbilune::app::models {
struct BrandItem;
struct ContentPlanItem;
struct ContentAssetItem;
struct LeadItem;
}  // namespace orbilune::app::models

namespace orbilune::app::widgets {
class ZoLoading;
}

namespace orbilune::app::services {
class SaaSService;
}

namespace orbilune::app::screens {

// The hits a list shows.
class QuickSearchHitModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void setHits(std::vector<SearchHit> hits);
  const SearchHit& hit(int row) const { return hits_.at(static_cast<size_t>(row)); }
  const std::vector<SearchHit>& hits() const { return hits_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<SearchHit> hits_;
};

class SearchPreviewPanel;
class SearchResultsSheet;

class QuickSearch : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = QuickSearchController::kDebounceMs;

  QuickSearch(core::AppProviders& providers, std::function<void(const QString&)> go, QWidget* parent = nullptr);
  ~QuickSearch() override;

  QLineEdit* field() const { return field_; }
  bool expanded() const { return expanded_; }
  bool searching() const;
  const std::vector<SearchHit>& previewHits() const;
  QString previewQuery() const;
  QuickSearchController& controller() const { return *controller_; }
  // The panel while it shows, the sheet while it is open.
  SearchPreviewPanel* previewPanel() const;
  SearchResultsSheet* resultsSheet() const { return sheet_; }

  void submitSearch();
  void goToHit(const SearchHit& hit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void schedulePreviewSearch();
  void render();
  void openResults(const QString& query, const std::vector<SearchHit>& hits);
  void setExpanded(bool expanded);
  void showPreview();
  void placePreview();

  QuickSearchController* controller_;
  std::function<void(const QString&)> go_;
  QLineEdit* field_;
  widgets::ZoLoading* spinner_;
  QVariantAnimation* grow_;
  bool expanded_ = false;
  QPointer<SearchPreviewPanel> panel_;
  QPointer<SearchResultsSheet> sheet_;
  QPointer<QWidget> window_;
};

// The preview: "搜索：" and the query, "查看全部", and up to five rows.
class SearchPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  SearchPreviewPanel(QWidget* parent, std::function<void()> viewAll, std::function<void(const SearchHit&)> choose);
  void setHits(const QString& query, const std::vector<SearchHit>& hits);
  // The list of hits (hidden when there are none); the view-all button.
  QListView* hitList() const { return list_; }
  QWidget* viewAllButton() const;

 private:
  std::function<void()> viewAll_;
  std::function<void(const SearchHit&)> choose_;
  QuickSearchHitModel model_;
  QLabel* header_;
  QWidget* viewAllButton_;
  QLabel* empty_;
  QListView* list_;
};

// The full results over the window: a 50 % scrim and a card at its
// bottom. A scrim click or Esc closes it without going anywhere.
class SearchResultsSheet : public QWidget {
  Q_OBJECT
 public:
  SearchResultsSheet(QWidget* window, const QString& query, const std::vector<SearchHit>& hits,
                     std::function<void(const SearchHit&)> choose);
  const std::vector<SearchHit>& hits() const { return model_.hits(); }
  QListView* hitList() const { return list_; }
  QWidget* card() const { return card_; }

  // Closes without choosing.
  void dismiss();

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  std::function<void(const SearchHit&)> choose_;
  QuickSearchHitModel model_;
  QWidget* card_;
  QListView* list_;
  bool done_ = false;
};

}  // namespace orbilune::app::screens
