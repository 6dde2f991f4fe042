/*
 * Declares two dialogs that work on a review item through a service held by reference, so the
 * service must outlive them both. Each takes its item by value and so works on its own copy, which
 * a reload of the page's list leaves untouched. The child widgets are kept as raw pointers, and
 * accessors hand many of them to callers. The review dialog also tracks its own work in two flags,
 * which isWorking joins into one answer.
 */
#pragma once
// The review item editor ("新增审核项" / "编辑审核项") and the AI review
// dialog ("AI 审核建议") of one item. The editor closes with Accepted after
// a save; the review dialog after a stored review, or from "关闭" once a
// review is shown. The opener reloads on Accepted.

#include <QDialog>

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/lead_item.h"
#include "app/services/saas_service.h"
#include "app/widgets/form_dialog.h"

class QLabel;
class QPlainTextEdit;

namespace orbilune::app::platform {
class Clock;
}

namespace orbilune::app::widgets {
class DialogDropdown;
class DialogTextField;
class PresetChips;
class ZoButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

// Without a lead the dialog is opened for a new item, as "新增审核项" does; with one it edits that
// item. Brands and assets come by value too, so the page may replace its own lists while the
// dialog stands open.
class LeadEditorDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  // brands: never empty.
  LeadEditorDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                   std::vector<models::ContentAssetItem> assets, std::optional<models::LeadItem> lead,
                   QWidget* parent = nullptr);

  QString selectedBrandId() const { return brandId_; }
  QString selectedAssetId() const { return assetId_; }
  widgets::DialogDropdown* brandField() const { return brand_; }
  widgets::DialogDropdown* sourceField() const { return source_; }
  widgets::DialogTextField* field(const QString& label) const;

 private:
  void submitDraft();

  services::SaaSService& saas_;
  std::optional<models::LeadItem> lead_;
  QString brandId_;
  QString assetId_;
  widgets::DialogDropdown* brand_;
  widgets::DialogDropdown* source_;
  widgets::DialogTextField* channel_;
  widgets::DialogTextField* nickname_;
  widgets::DialogTextField* intent_;
  widgets::DialogTextField* status_;
  widgets::DialogTextField* stage_;
  widgets::DialogTextField* value_;
  widgets::DialogTextField* offer_;
  widgets::DialogTextField* contact_;
  widgets::DialogTextField* notes_;
  widgets::DialogTextField* followUp_;
  widgets::DialogTextField* lostReason_;
};

class GenerateLeadReplyDialog : public QDialog {
  Q_OBJECT
 public:
  GenerateLeadReplyDialog(services::SaaSService& saas, const platform::Clock& clock, models::LeadItem lead,
                          QWidget* parent = nullptr);

  widgets::DialogTextField* goalField() const { return goal_; }
  widgets::ZoButton* generateButton() const { return generate_; }
  widgets::ZoButton* persistButton() const { return persist_; }
  widgets::ZoButton* closeButton() const { return close_; }
  QPlainTextEdit* reviewView() const { return review_; }
  QString errorText() const;
  // Either flag alone counts as working, so both must be back to false before the dialog reads as
  // idle.
  bool isWorking() const { return generating_ || storing_; }

 public slots:
  // Escape reaches a QDialog through reject(), the window's close button through closeEvent().
  // Both are overridden here, so a change to when the dialog may be dismissed has to be checked on
  // both ways out.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void generate(bool persist);
  void render();
  void closeWithReview();

  services::SaaSService& saas_;
  const platform::Clock& clock_;
  models::LeadItem lead_;
  widgets::DialogTextField* goal_;
  QLabel* error_;
  widgets::ZoButton* generate_;
  widgets::ZoButton* persist_;
  widgets::ZoButton* close_;
  QPlainTextEdit* review_;
  bool generating_ = false;
  bool storing_ = false;
};

}  // namespace orbilune::app::screens
