#pragma once
// The content plans ("/content-plans"): every plan of the workspace as a
// card naming its brand, the editor for a new or an existing plan, the way
// back to the brands when there are none, and on to content assets.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/models/content_plan_item.h"
#include "app/screens/content_plans_controller.h"
#include "app/widgets/form_dialog.h"

namespace orbilune::app::widgets {
class DialogDropdown;
class DialogTextField;
class EntityPageScaffold;
class InfoCardList;
class ListPage;
class PresetChips;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

// "新增内容计划" or "编辑内容计划". Editing shows the brand and the source
// as they are stored, unchangeable, since an update does not carry them.
class ContentPlanEditorDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  // brands: never empty, the page's order (newest first).
  ContentPlanEditorDialog(ContentPlansController& controller, std::vector<models::BrandItem> brands,
                          std::optional<models::ContentPlanItem> plan, QWidget* parent = nullptr);

  QString selectedBrandId() const { return selectedBrandId_; }
  widgets::DialogDropdown* brandField() const { return brand_; }
  widgets::DialogTextField* titleField() const { return title_; }
  widgets::DialogTextField* platformField() const { return platform_; }
  widgets::DialogTextField* typeField() const { return type_; }
  widgets::DialogTextField* sourceField() const { return source_; }
  widgets::DialogTextField* statusField() const { return status_; }
  widgets::DialogTextField* goalField() const { return goal_; }
  widgets::PresetChips* sourceChips() const { return sourceChips_; }

 private:
  void submitDraft();

  ContentPlansController& controller_;
  std::optional<models::ContentPlanItem> plan_;
  QString selectedBrandId_;
  widgets::DialogDropdown* brand_;
  widgets::DialogTextField* title_;
  widgets::DialogTextField* platform_;
  widgets::DialogTextField* type_;
  widgets::DialogTextField* source_;
  widgets::DialogTextField* status_;
  widgets::DialogTextField* goal_;
  widgets::PresetChips* sourceChips_;
};

class ContentPlansScreen : public QWidget {
  Q_OBJECT
 public:
  ContentPlansScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  ContentPlansController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  widgets::InfoCardList* cards() const { return cards_; }
  widgets::ZoOutlineButton* nextStepButton() const { return next_; }

  // Opens the editor, modal, or says "请先创建品牌" when no brand has
  // loaded (then null); a save reloads.
  ContentPlanEditorDialog* openPlanDialog(std::optional<models::ContentPlanItem> plan = std::nullopt);

 private:
  void render();

  ContentPlansController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  widgets::InfoCardList* cards_;
  widgets::ZoOutlineButton* next_;
  bool nextEnabled_ = false;
  std::optional<bool> emptyForBrands_;
};

}  // namespace orbilune::app::screens
