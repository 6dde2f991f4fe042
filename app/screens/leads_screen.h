#pragma once
// The publish review ("/leads"): every review item in delivery order under
// a readiness header (shown also with no item), the editor and the AI
// review, the export of a ready item's review record, and the review SOP
// run on an item, which leads on to the playbooks.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/screens/leads_controller.h"

namespace orbilune::app::widgets {
class EntityPageScaffold;
class InfoCardList;
class ListPage;
class ReadinessHeader;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

class LeadEditorDialog;
class GenerateLeadReplyDialog;

class LeadsScreen : public QWidget {
  Q_OBJECT
 public:
  LeadsScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  LeadsController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  widgets::InfoCardList* cards() const { return cards_; }
  widgets::ZoOutlineButton* nextStepButton() const { return next_; }
  widgets::ReadinessHeader* header() const { return header_; }
  const std::vector<models::LeadItem>& shownLeads() const { return shown_; }

  // "请先创建品牌" (then null) without a brand; null while an SOP runs.
  LeadEditorDialog* openLeadDialog(std::optional<models::LeadItem> lead = std::nullopt);
  GenerateLeadReplyDialog* openReplyDialog(const models::LeadItem& lead);

 private:
  void render();
  void pressCard(int row, int action);

  core::AppProviders& providers_;
  LeadsController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  widgets::InfoCardList* cards_;
  widgets::ZoOutlineButton* next_;
  widgets::ReadinessHeader* header_;
  std::vector<models::LeadItem> shown_;
  bool nextEnabled_ = false;
};

}  // namespace orbilune::app::screens
