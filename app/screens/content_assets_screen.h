#pragma once
// The content assets ("/content-assets"): every asset of the workspace in
// delivery order (what still misses something first) under a readiness
// header, the editor and the AI generation, the export of an asset to the
// local delivery folder, and the hand-off of a ready asset to publish
// review.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/models/content_asset_item.h"
#include "app/screens/content_assets_controller.h"

namespace orbilune::app::widgets {
class EntityPageScaffold;
class FormDialog;
class InfoCardList;
class ListPage;
class ReadinessHeader;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

class ContentAssetEditorDialog;
class GenerateAssetDialog;
class GenerateLeadReplyDialog;

class ContentAssetsScreen : public QWidget {
  Q_OBJECT
 public:
  ContentAssetsScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  ContentAssetsController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  widgets::InfoCardList* cards() const { return cards_; }
  widgets::ZoOutlineButton* nextStepButton() const { return next_; }
  widgets::ReadinessHeader* header() const { return header_; }
  // The assets as the cards show them, in delivery order.
  const std::vector<models::ContentAssetItem>& shownAssets() const { return shown_; }

  // "请先创建品牌和内容计划" (then null) without a brand and a plan.
  ContentAssetEditorDialog* openAssetDialog(std::optional<models::ContentAssetItem> asset = std::nullopt);
  GenerateAssetDialog* openGenerateDialog();
  GenerateLeadReplyDialog* openReplyDialog(const models::LeadItem& lead);
  // With issues, asks first in a snack that stays ("继续导出").
  void exportAsset(const models::ContentAssetItem& asset);

 private:
  void render();
  void pressCard(int row, int action);

  core::AppProviders& providers_;
  ContentAssetsController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  widgets::InfoCardList* cards_;
  widgets::ZoOutlineButton* next_;
  widgets::ReadinessHeader* header_;
  std::vector<models::ContentAssetItem> shown_;
  std::optional<int> emptyFor_;
  bool nextEnabled_ = false;
};

}  // namespace orbilune::app::screens
