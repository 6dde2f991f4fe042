#pragma once
// The quick search flow of the top bar: a preview of the best hits for the
// text being typed (asked for once typing pauses, at two characters or
// more), and the full search that opens the results.

#include <QColor>
#include <QString>
#include <QTimer>

#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/pending.h"

namespace orbilune::app::models {
struct BrandItem;
struct ContentPlanItem;
struct ContentAssetItem;
struct LeadItem;
}  // namespace orbilune::app::models

namespace orbilune::app::services {
class SaaSService;
}

namespace orbilune::app::screens {

struct SearchHit {
  QString title;
  QString subtitle;
  QString route;
  QString icon;
  QColor color;
  QString kindLabel;
  QString actionLabel;
  bool isShortcut = false;
  bool operator==(const SearchHit&) const = default;
};

// Shortcuts whose keywords contain the whole query, then the matching
// brands, plans, assets and review items; case is ignored on both sides;
// at most 12. The query comes trimmed.
std::vector<SearchHit> buildSearchHits(const QString& query, const std::vector<models::BrandItem>& brands,
                                       const std::vector<models::ContentPlanItem>& plans,
                                       const std::vector<models::ContentAssetItem>& assets,
                                       const std::vector<models::LeadItem>& leads);

// The hits of the four lists, requested together; any failure fails the
// whole search with its text.
core::Pending<std::vector<SearchHit>, QString> searchWorkspace(services::SaaSService& saas, const QString& query);

struct QuickSearchState {
  QString previewQuery;  // empty: no preview
  std::vector<SearchHit> previewHits;
  bool searching = false;
  bool operator==(const QuickSearchState&) const = default;
};

class QuickSearchController : public core::StateNotifier<QuickSearchState> {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 280;
  static constexpr size_t kPreviewHits = 5;

  explicit QuickSearchController(services::SaaSService& saas, QObject* parent = nullptr);

  // The box's text as it is now; a reply for any other text is dropped.
  void setText(const QString& text);
  // The full search for the text as it is now; an empty one does nothing.
  // Searching lasts until searchClosed().
  bool search();
  void searchClosed();
  // Chosen or gone: the preview is emptied.
  void clearPreview();

 signals:
  void resultsReady(const QString& query, const std::vector<SearchHit>& hits);
  void searchFailed(const QString& text);

 private:
  void loadPreview(const QString& query);
  void setSearching(bool searching);

  services::SaaSService& saas_;
  QString text_;
  QTimer debounce_;
};

}  // namespace orbilune::app::screens
