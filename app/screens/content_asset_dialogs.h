/*
 * Declares the two dialogs and the choice lists they share. Each dialog keeps a reference to the
 * service without owning it, so the service must outlive the dialog. The selected ids are cached
 * beside the dropdowns, while the text stays in the field widgets until submitDraft reads it. The
 * field accessors return those live widgets, so text set through them is what the next submit
 * sends.
 */
#pragma once
// The content asset editor ("新增内容资产" / "编辑内容资产") and the AI
// generation dialog ("AI 生成内容资产"). Both close with Accepted after
// their call worked, so the opener reloads; a failure keeps the input and
// shows in a snack bar.

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/services/saas_service.h"
#include "app/widgets/form_dialog.h"

namespace orbilune::app::widgets {
// Forward declarations are enough because this header only names pointers to these widgets; code
// that uses the fields needs the full definitions.
class DialogDropdown;
class DialogTextField;
class PresetChips;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

// Creates a new asset or edits an existing one, depending on whether an asset is passed in. The
// mode cannot change after construction.
class ContentAssetEditorDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  // brands and plans: never empty, in the opener's order.
  ContentAssetEditorDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                           std::vector<models::ContentPlanItem> plans, std::optional<models::ContentAssetItem> asset,
                           QWidget* parent = nullptr);

  // Reads the cached id and not the dropdown. While editing, this stays the asset's own brand, as
  // the dropdown is disabled.
  QString selectedBrandId() const { return brandId_; }
  QString selectedPlanId() const { return planId_; }
  widgets::DialogDropdown* brandField() const { return brand_; }
  widgets::DialogDropdown* planField() const { return plan_; }
  widgets::DialogTextField* titleField() const { return title_; }
  widgets::DialogTextField* coverField() const { return cover_; }
  widgets::DialogTextField* tagsField() const { return tags_; }
  widgets::DialogTextField* statusField() const { return status_; }
  widgets::DialogTextField* outlineField() const { return outline_; }
  widgets::DialogTextField* bodyField() const { return body_; }
  widgets::DialogTextField* reviewField() const { return review_; }
  widgets::PresetChips* reviewChips() const { return reviewChips_; }

 private:
  // Runs as the handler given to setOnSubmit and returns before the service has answered.
  void submitDraft();

  services::SaaSService& saas_;
  // Empty in create mode. Otherwise a snapshot taken at opening: it seeds the fields, and a submit
  // uses only its id.
  std::optional<models::ContentAssetItem> asset_;
  // The last non-empty choice. It starts as the asset's brand when editing, else as the first
  // brand of the list.
  QString brandId_;
  QString planId_;
  widgets::DialogDropdown* brand_;
  widgets::DialogDropdown* plan_;
  widgets::DialogTextField* title_;
  widgets::DialogTextField* cover_;
  widgets::DialogTextField* tags_;
  widgets::DialogTextField* status_;
  widgets::DialogTextField* outline_;
  widgets::DialogTextField* body_;
  widgets::DialogTextField* review_;
  // Enabled and disabled along with review_, whose text these chips fill.
  widgets::PresetChips* reviewChips_;
};

// Asks the service to generate a new asset from a brand, a plan, a kind and a direction. It has no
// edit mode, so nothing here refers to an existing asset.
class GenerateAssetDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  // The order of both lists matters: their first entries become the default choice.
  GenerateAssetDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                      std::vector<models::ContentPlanItem> plans, QWidget* parent = nullptr);

  QString selectedBrandId() const { return brandId_; }
  QString selectedPlanId() const { return planId_; }
  widgets::DialogDropdown* brandField() const { return brand_; }
  widgets::DialogDropdown* planField() const { return plan_; }
  widgets::DialogTextField* kindField() const { return kind_; }
  widgets::DialogTextField* directionField() const { return direction_; }

 private:
  void submitDraft();

  // Must stay alive as long as the dialog, since submitDraft calls it on each submit.
  services::SaaSService& saas_;
  QString brandId_;
  QString planId_;
  widgets::DialogDropdown* brand_;
  widgets::DialogDropdown* plan_;
  widgets::DialogTextField* kind_;
  widgets::DialogTextField* direction_;
};

// The brand and plan choice lists both dialogs start with.
std::vector<std::pair<QString, QString>> brandChoices(const std::vector<models::BrandItem>& brands);
std::vector<std::pair<QString, QString>> planChoices(const std::vector<models::ContentPlanItem>& plans);

}  // namespace orbilune::app::screens
