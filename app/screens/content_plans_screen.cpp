/*
 * Shows the workspace's plans as cards and edits them in a modal dialog. The controller loads, its
 * change signal runs render(), and render() rebuilds the cards, the empty text, the list phase and
 * the next-step button from the controller's state. The dialog saves through the same controller
 * but leaves that state alone; accepting it starts a reload, which brings the saved plan into
 * view. Card rows index the state's plans directly, so both must keep the same order.
 */
#include "app/screens/content_plans_screen.h"

#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/providers/app_providers.h"
#include "app/screens/workbench_page.h"
#include "app/screens/workbench_presets.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using widgets::DialogTextField;

ContentPlanEditorDialog::ContentPlanEditorDialog(ContentPlansController& controller,
                                                 std::vector<models::BrandItem> brands,
                                                 std::optional<models::ContentPlanItem> plan, QWidget* parent)
    : widgets::FormDialog(plan ? QStringLiteral("编辑内容计划") : QStringLiteral("新增内容计划"), QStringLiteral("保存"),
                          parent),
      controller_(controller),
      plan_(std::move(plan)) {
  setObjectName(QStringLiteral("contentPlanEditorDialog"));
  std::vector<widgets::DialogDropdown::Item> items;
  // The id is the entry's value and the name its label, so two brands of the same name remain
  // separate choices.
  for (const models::BrandItem& b : brands) items.emplace_back(b.id, b.name);
  brand_ = new widgets::DialogDropdown(QStringLiteral("所属品牌"), std::move(items));
  title_ = new DialogTextField(QStringLiteral("选题标题 *"));
  platform_ = new DialogTextField(QStringLiteral("平台 *"));
  type_ = new DialogTextField(QStringLiteral("内容类型 *"));
  source_ = new DialogTextField(QStringLiteral("来源"));
  status_ = new DialogTextField(QStringLiteral("状态"));
  goal_ = new DialogTextField(QStringLiteral("目标 *"), {.maxLines = 3});
  // Kept in a member, unlike the other chip rows, because editing a plan has to disable it
  // together with its field.
  sourceChips_ = widgets::presetChipsFor(source_, kSourcePresets);
  content()->addWidget(brand_);
  content()->addWidget(title_);
  content()->addWidget(platform_);
  content()->addWidget(widgets::presetChipsFor(platform_, kPlatformPresets));
  content()->addWidget(type_);
  content()->addWidget(widgets::presetChipsFor(type_, kContentTypePresets));
  content()->addWidget(source_);
  content()->addWidget(sourceChips_);
  content()->addWidget(status_);
  content()->addWidget(widgets::presetChipsFor(status_, kPlanStatusPresets));
  content()->addWidget(goal_);
  content()->addWidget(widgets::presetChipsFor(goal_, kGoalPresets));

  if (plan_) {
    selectedBrandId_ = plan_->brandId;
    title_->setText(plan_->title);
    platform_->setText(plan_->platform);
    type_->setText(plan_->contentType);
    source_->setText(plan_->source);
    goal_->setText(plan_->goal);
    status_->setText(plan_->status);
    // An update carries neither: shown as stored, not to be changed.
    brand_->setEnabled(false);
    source_->setReadOnly(true);
    // The chips write into the source field, so they are switched off along with typing.
    sourceChips_->setEnabled(false);
  } else {
    // The first brand is preselected and lends its platform as a starting value. Choosing another
    // brand later changes only the id, not the platform text.
    const models::BrandItem first = brands.empty() ? models::BrandItem{} : brands.front();
    selectedBrandId_ = first.id;
    platform_->setText(first.platform);
    type_->setText(QStringLiteral("post"));
    source_->setText(QStringLiteral("manual"));
    status_->setText(QStringLiteral("idea"));
  }
  // Both branches above have filled selectedBrandId_ by now; the handler is attached afterwards,
  // so it only has to follow later choices.
  brand_->setValue(selectedBrandId_);
  brand_->setOnChanged([this](const QString& id) { selectedBrandId_ = id; });
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 820);
}

// The first missing field ends the submit through fail() before a request is sent. The callback
// uses this dialog's widgets, hence the guard: the dialog may be gone before the answer arrives.
void ContentPlanEditorDialog::submitDraft() {
  const PlanDraft draft{selectedBrandId_, title_->text(), platform_->text(), type_->text(),
                        source_->text(),  goal_->text(),  status_->text()};
  if (const auto missing = validatePlanDraft(draft)) return fail(*missing);
  controller_.save(plan_ ? std::optional<QString>(plan_->id) : std::nullopt, draft)
      .then(core::Guard(this), [this](const services::SaaSCall<models::ContentPlanItem>::Outcome& saved) {
        if (saved) return succeed();
        // After a failed save the dialog keeps the typed text and has to leave its busy state for
        // another try.
        setBusy(false);
        widgets::showSnackBar(this, saved.error().text(), widgets::SnackKind::error);
      });
}

ContentPlansScreen::ContentPlansScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), controller_(providers.read(providers::saasServiceProvider), this), go_(std::move(go)) {
  cards_ = new widgets::InfoCardList;
  list_ = new widgets::ListPage(cards_, {});
  next_ = new widgets::ZoOutlineButton(QStringLiteral("下一步：生成内容"), QStringLiteral("arrow_forward"));
  next_->setObjectName(QStringLiteral("nextStep"));
  scaffold_ = installWorkbenchFrame(this, {
      .title = QStringLiteral("内容计划"),
      .subtitle = QStringLiteral("围绕品牌建立选题、平台、目标与发布时间，形成可执行排期。"),
      .actionLabel = QStringLiteral("去做内容计划"),
      .onAction = [this] { openPlanDialog(); },
      .onRefresh = [this] { list_->refreshArea()->refresh(); },
      .body = list_,
      .headerActions = {next_},
  });

  connect(list_, &widgets::ListPage::reloadRequested, &controller_, &ContentPlansController::load);
  // Shared by a tap on a card and by its button; the button's index is ignored because render()
  // gives each card a single action. The row is checked against the current plans, and the chosen
  // plan is copied, so a later reload cannot pull it from under the open dialog.
  auto edit = [this](int row) {
    const auto& plans = controller_.state().plans;
    if (row >= 0 && row < static_cast<int>(plans.size())) openPlanDialog(plans[static_cast<size_t>(row)]);
  };
  connect(cards_, &widgets::InfoCardList::cardTapped, this, edit);
  connect(cards_, &widgets::InfoCardList::actionPressed, this, [edit](int row, int) { edit(row); });
  connect(&controller_, &core::Notifier::changed, this, &ContentPlansScreen::render);
  // Starts without a handler to match nextEnabled_ being false, since render() touches the button
  // only when that value flips.
  next_->setOnPressed({});
  // Loading starts after the signal is connected, so its changes reach render(). The explicit
  // render() below draws the page even if no change was signalled.
  controller_.load();
  render();
}

ContentPlanEditorDialog* ContentPlansScreen::openPlanDialog(std::optional<models::ContentPlanItem> plan) {
  // The brands of the last good load decide, also after a failed reload.
  const auto& brands = controller_.state().brands;
  if (brands.empty()) {
    widgets::showSnackBar(this, QStringLiteral("请先创建品牌"));
    return nullptr;
  }
  // The dialog gets its own copy of the brands, so a reload behind it does not alter the choices.
  auto* dialog = new ContentPlanEditorDialog(controller_, brands, std::move(plan), this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

// Runs on each change of the state. The cards are rebuilt every time, while the empty text and the
// button handler are replaced only when the condition behind them has changed.
void ContentPlansScreen::render() {
  const ContentPlansState& s = controller_.state();
  std::vector<widgets::InfoCardData> cards;
  cards.reserve(s.plans.size());
  for (const models::ContentPlanItem& plan : s.plans) {
    cards.push_back({.title = plan.title,
                     .badge = plan.status,
                     .lines = planCardLines(plan, s.brands),
                     .color = core::AppColors::accentViolet,
                     .actions = {QStringLiteral("编辑计划")}});
  }
  cards_->setCards(std::move(cards));
  // With no brand either, the first step is missing: back to the brands.
  const bool noBrands = s.brands.empty();
  // emptyForBrands_ starts unset, which differs from both true and false, so the first render
  // always installs a text.
  if (emptyForBrands_ != noBrands) {
    emptyForBrands_ = noBrands;
    if (noBrands) {
      list_->setEmptyText({.title = QStringLiteral("先完成品牌建档"),
                           .message = QStringLiteral("正式内容计划需要挂在品牌档案下面，先补齐品牌定位，再安排当前交付节奏。"),
                           .actionLabel = QStringLiteral("去完成品牌建档"),
                           .onAction = [this] { go_(QStringLiteral("/brands")); }});
    } else {
      list_->setEmptyText({.title = QStringLiteral("还没有内容计划"),
                           .message = QStringLiteral("当前工作区还没有正式内容计划，先建立选题、平台与发布时间，再进入内容资产。"),
                           .actionLabel = QStringLiteral("开始内容计划"),
                           .onAction = [this] { openPlanDialog(); }});
    }
  }
  const ListBody body = s.body();
  list_->showState(body.phase, s.error, body.reloading);
  // Plans alone count here, whatever the brands.
  const bool hasPlans = !s.plans.empty();
  // Going from 0 to 3 plans installs the handler once, going from 3 to 4 leaves it alone, and
  // going back to 0 replaces it with an empty function.
  if (hasPlans != nextEnabled_) {
    nextEnabled_ = hasPlans;
    next_->setOnPressed(hasPlans ? std::function<void()>([this] { go_(QStringLiteral("/content-assets")); })
                                 : std::function<void()>());
  }
  // Reached again on each render once settled, so marking the page must stay harmless when
  // repeated.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
