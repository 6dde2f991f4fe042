/*
 * Builds the two form dialogs that store a content asset, one typed by hand and one generated.
 * Each constructor lays out its fields, seeds the brand and plan ids and registers submitDraft as
 * the submit handler. submitDraft checks the input, starts one service call and returns at once;
 * the reply either closes the dialog through succeed() or leaves it open with a snack bar. The
 * chosen ids live in brandId_ and planId_, which the dropdown callbacks keep current and the
 * create and generate calls send.
 */
#include "app/screens/content_asset_dialogs.h"

#include <QVBoxLayout>

#include "app/core/guard.h"
#include "app/screens/content_review_logic.h"
#include "app/screens/content_review_presets.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app::screens {

using widgets::DialogDropdown;
using widgets::DialogTextField;

// Each pair is id first, then the name to show. The input order is kept, so the first choice is
// the same brand that the constructors preselect with front(). An empty list gives no choices.
std::vector<std::pair<QString, QString>> brandChoices(const std::vector<models::BrandItem>& brands) {
  std::vector<std::pair<QString, QString>> items;
  for (const models::BrandItem& b : brands) items.emplace_back(b.id, b.name);
  return items;
}

// Same shape as brandChoices, with the plan's title as the shown text. Plans are not filtered by
// brand, so the choices stay the same whichever brand is picked.
std::vector<std::pair<QString, QString>> planChoices(const std::vector<models::ContentPlanItem>& plans) {
  std::vector<std::pair<QString, QString>> items;
  for (const models::ContentPlanItem& p : plans) items.emplace_back(p.id, p.title);
  return items;
}

// Whether an asset was passed fixes the mode for the dialog's life: the window title, the seeded
// values, the disabled fields and the call submitDraft makes. The asset parameter is moved into
// asset_, so the body below reads the member and not the parameter.
ContentAssetEditorDialog::ContentAssetEditorDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                                                   std::vector<models::ContentPlanItem> plans,
                                                   std::optional<models::ContentAssetItem> asset, QWidget* parent)
    : widgets::FormDialog(asset ? QStringLiteral("编辑内容资产") : QStringLiteral("新增内容资产"), QStringLiteral("保存"),
                          parent),
      saas_(saas),
      asset_(std::move(asset)) {
  setObjectName(QStringLiteral("contentAssetEditorDialog"));
  brand_ = new DialogDropdown(QStringLiteral("品牌"), brandChoices(brands));
  plan_ = new DialogDropdown(QStringLiteral("内容计划"), planChoices(plans));
  title_ = new DialogTextField(QStringLiteral("标题 *"));
  cover_ = new DialogTextField(QStringLiteral("封面文案 *"));
  tags_ = new DialogTextField(QStringLiteral("标签 *"));
  status_ = new DialogTextField(QStringLiteral("状态"));
  outline_ = new DialogTextField(QStringLiteral("提纲"), {.maxLines = 4});
  body_ = new DialogTextField(QStringLiteral("正文 *"), {.maxLines = 6});
  review_ = new DialogTextField(QStringLiteral("审核备注"), {.maxLines = 3});
  // Kept in a member, unlike the other chip rows, because create mode has to disable these chips
  // together with the field they fill.
  reviewChips_ = widgets::presetChipsFor(review_, kReviewNotePresets);
  for (QWidget* w : std::initializer_list<QWidget*>{brand_, plan_, title_, cover_}) content()->addWidget(w);
  content()->addWidget(widgets::presetChipsFor(cover_, kCoverPresets));
  content()->addWidget(tags_);
  content()->addWidget(widgets::presetChipsFor(tags_, kTagPresets));
  content()->addWidget(status_);
  content()->addWidget(widgets::presetChipsFor(status_, kAssetStatusPresets));
  content()->addWidget(outline_);
  content()->addWidget(widgets::presetChipsFor(outline_, kOutlinePresets));
  content()->addWidget(body_);
  // The count is taken right after the body field, so the position lies between body and review:
  // 12 if content() started empty, for eight fields and four chip rows. Moving this call past the
  // review lines would shift it below them.
  placeErrorAt(content()->count());
  content()->addWidget(review_);
  content()->addWidget(reviewChips_);

  // Edit mode: the fields start from the stored asset, and its own brand and plan ids are kept
  // whatever the choice lists contain.
  if (asset_) {
    brandId_ = asset_->brandId;
    planId_ = asset_->planId;
    title_->setText(asset_->title);
    cover_->setText(asset_->coverText);
    tags_->setText(asset_->tags);
    status_->setText(asset_->status);
    outline_->setText(asset_->outline);
    body_->setText(asset_->body);
    review_->setText(asset_->review);
    // An update carries neither: a choice here would be dropped unsaid.
    brand_->setEnabled(false);
    plan_->setEnabled(false);
  } else {
    // Create mode: the first brand and plan are preselected. The empty() tests matter because
    // front() on an empty vector is undefined; a null id is used instead.
    brandId_ = brands.empty() ? QString() : brands.front().id;
    planId_ = plans.empty() ? QString() : plans.front().id;
    status_->setText(QStringLiteral("draft"));
    // A new asset is created without a review note.
    review_->setEnabled(false);
    reviewChips_->setEnabled(false);
  }
  // Initial values are set before the callbacks are attached, so this seeding cannot run them and
  // brandId_ and planId_ stay as chosen above.
  brand_->setValue(brandId_);
  plan_->setValue(planId_);
  // An empty id is ignored, so the last real choice survives. With "b1" stored, a change to ""
  // leaves "b1" and a change to "b2" replaces it.
  brand_->setOnChanged([this](const QString& id) {
    if (!id.isEmpty()) brandId_ = id;
  });
  plan_->setOnChanged([this](const QString& id) {
    if (!id.isEmpty()) planId_ = id;
  });
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 860);
}

// The untrimmed draft is validated and a trimmed copy is sent. A validation message ends the
// submit before any call is made, with the typed text left in place.
void ContentAssetEditorDialog::submitDraft() {
  const AssetDraft raw{title_->text(),   cover_->text(), tags_->text(),  status_->text(),
                       outline_->text(), body_->text(),  review_->text()};
  if (const auto missing = validateAssetDraft(raw)) return fail(*missing);
  const AssetDraft d = raw.trimmed();
  // The two calls carry different data: the update sends the review note but no brand or plan, the
  // create sends brand and plan but no review note. Both give the same outcome type, so one
  // handler below serves either.
  auto call = asset_ ? saas_.updateContentAsset(asset_->id, {.title = d.title,
                                                             .outline = d.outline,
                                                             .body = d.body,
                                                             .coverText = d.coverText,
                                                             .tags = d.tags,
                                                             .review = d.review,
                                                             .status = d.status})
                     : saas_.createContentAsset(brandId_, planId_, d.title, d.outline, d.body, d.coverText, d.tags,
                                                d.status);
  // The reply comes after this method has returned and the lambda uses the dialog, so it is bound
  // to the dialog through the guard.
  call.then(core::Guard(this), [this](const services::SaaSCall<models::ContentAssetItem>::Outcome& saved) {
    if (saved) return succeed();
    // The dialog stays open after a failure, so the busy state has to be lifted for another try.
    setBusy(false);
    widgets::showSnackBar(this, saved.error().text(), widgets::SnackKind::error);
  });
}

// Both dropdowns stay enabled here, since a generation sends a brand and a plan each time. The
// first of each is preselected, and the kind starts as "post" but can be typed over.
GenerateAssetDialog::GenerateAssetDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                                         std::vector<models::ContentPlanItem> plans, QWidget* parent)
    : widgets::FormDialog(QStringLiteral("AI 生成内容资产"), QStringLiteral("开始生成"), parent), saas_(saas) {
  setObjectName(QStringLiteral("generateAssetDialog"));
  brand_ = new DialogDropdown(QStringLiteral("品牌"), brandChoices(brands));
  plan_ = new DialogDropdown(QStringLiteral("内容计划"), planChoices(plans));
  kind_ = new DialogTextField(QStringLiteral("内容类型"));
  direction_ = new DialogTextField(QStringLiteral("本次内容方向 *"), {.maxLines = 4});
  content()->addWidget(brand_);
  content()->addWidget(plan_);
  content()->addWidget(kind_);
  content()->addWidget(widgets::presetChipsFor(kind_, kGenerateKindPresets));
  content()->addWidget(direction_);
  content()->addWidget(widgets::presetChipsFor(direction_, kGenerateDirectionPresets));
  brandId_ = brands.empty() ? QString() : brands.front().id;
  planId_ = plans.empty() ? QString() : plans.front().id;
  brand_->setValue(brandId_);
  plan_->setValue(planId_);
  kind_->setText(QStringLiteral("post"));
  brand_->setOnChanged([this](const QString& id) {
    if (!id.isEmpty()) brandId_ = id;
  });
  plan_->setOnChanged([this](const QString& id) {
    if (!id.isEmpty()) planId_ = id;
  });
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 620);
}

// Only the direction is required. It is trimmed before the check, so a text of spaces is refused
// like an empty one, while an emptied kind is still sent as an empty string.
void GenerateAssetDialog::submitDraft() {
  const QString direction = direction_->text().trimmed();
  if (direction.isEmpty()) return fail(QStringLiteral("请先填写本次内容方向"));
  saas_.generateContentAsset(brandId_, planId_, kind_->text().trimmed(), direction)
      .then(core::Guard(this), [this](const services::SaaSCall<models::ContentAssetItem>::Outcome& made) {
        if (made) return succeed();
        setBusy(false);
        widgets::showSnackBar(this, httpFailureMessage(made.error()), widgets::SnackKind::error);
      });
}

}  // namespace orbilune::app::screens
