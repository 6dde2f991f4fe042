#pragma once
// The brand archive ("/brands"): the workspace's brands as cards, the
// editor for a new or an existing brand, and the way on to content plans.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/models/brand_item.h"
#include "app/screens/brands_controller.h"
#include "app/widgets/form_dialog.h"

namespace orbilune::app::widgets {
class DialogTextField;
class EntityPageScaffold;
class InfoCardList;
class ListPage;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

// "新增品牌" or "编辑品牌": four fields with their presets; a save that
// worked closes it with Accepted, one that failed keeps the input and
// shows the failure in a snack bar.
class BrandEditorDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  BrandEditorDialog(BrandsController& controller, std::optional<models::BrandItem> brand, QWidget* parent = nullptr);

  widgets::DialogTextField* nameField() const { return name_; }
  widgets::DialogTextField* platformField() const { return platform_; }
  widgets::DialogTextField* positioningField() const { return positioning_; }
  widgets::DialogTextField* audienceField() const { return audience_; }

 private:
  void submitDraft();

  BrandsController& controller_;
  std::optional<models::BrandItem> brand_;
  widgets::DialogTextField* name_;
  widgets::DialogTextField* platform_;
  widgets::DialogTextField* positioning_;
  widgets::DialogTextField* audience_;
};

class BrandsScreen : public QWidget {
  Q_OBJECT
 public:
  BrandsScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  BrandsController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  widgets::InfoCardList* cards() const { return cards_; }
  widgets::ZoOutlineButton* nextStepButton() const { return next_; }

  // Opens the editor, modal; a save reloads the list.
  BrandEditorDialog* openBrandDialog(std::optional<models::BrandItem> brand = std::nullopt);

 private:
  void render();

  BrandsController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  widgets::InfoCardList* cards_;
  widgets::ZoOutlineButton* next_;
  bool nextEnabled_ = false;
};

}  // namespace orbilune::app::screens
