/*
 * Shows the workspace's brands as cards and edits them in a dialog. Display follows the
 * controller's state: its change signal runs render(), which rebuilds the cards, the list's phase
 * and the next-step button from that state. Edits go the other way: the dialog saves through the
 * screen's own controller, and accepting it starts a new load, whose result reaches the cards by
 * the same signal. No card is patched in place.
 */
#include "app/screens/brands_screen.h"

#include <QLabel>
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

// The title tests the parameter before it is moved into brand_; the body must read brand_, since
// the parameter's strings may be gone by then.
BrandEditorDialog::BrandEditorDialog(BrandsController& controller, std::optional<models::BrandItem> brand,
                                     QWidget* parent)
    : widgets::FormDialog(brand ? QStringLiteral("编辑品牌") : QStringLiteral("新增品牌"), QStringLiteral("保存"), parent),
      controller_(controller),
      brand_(std::move(brand)) {
  setObjectName(QStringLiteral("brandEditorDialog"));
  name_ = new DialogTextField(QStringLiteral("品牌名 *"));
  platform_ = new DialogTextField(QStringLiteral("主平台 *"));
  positioning_ = new DialogTextField(QStringLiteral("品牌定位 *"), {.maxLines = 3});
  audience_ = new DialogTextField(QStringLiteral("目标受众 *"), {.maxLines = 3});
  content()->addWidget(name_);
  content()->addWidget(platform_);
  content()->addWidget(widgets::presetChipsFor(platform_, kPlatformPresets));
  content()->addWidget(positioning_);
  content()->addWidget(widgets::presetChipsFor(positioning_, kPositioningPresets));
  content()->addWidget(audience_);
  content()->addWidget(widgets::presetChipsFor(audience_, kAudiencePresets));
  name_->setText(brand_ ? brand_->name : QString());
  // A new brand starts with this platform filled in and the other three fields empty.
  platform_->setText(brand_ ? brand_->platform : QStringLiteral("xiaohongshu"));
  positioning_->setText(brand_ ? brand_->positioning : QString());
  audience_->setText(brand_ ? brand_->audience : QString());
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 760);
}

void BrandEditorDialog::submitDraft() {
  const BrandDraft draft{name_->text(), platform_->text(), positioning_->text(), audience_->text()};
  // A draft that fails the check never reaches the service. The check gets the text as typed,
  // because save() does its trimming later on its own copy.
  if (const auto missing = validateBrandDraft(draft)) return fail(*missing);
  controller_.save(brand_ ? std::optional<QString>(brand_->id) : std::nullopt, draft)
      .then(core::Guard(this), [this](const services::SaaSCall<models::BrandItem>::Outcome& saved) {
        if (saved) return succeed();
        // After a failed save the dialog stays open with the typed text, so busy has to be cleared
        // before the user can try again.
        setBusy(false);
        widgets::showSnackBar(this, saved.error().text(), widgets::SnackKind::error);
      });
}

BrandsScreen::BrandsScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), controller_(providers.read(providers::saasServiceProvider), this), go_(std::move(go)) {
  cards_ = new widgets::InfoCardList;
  list_ = new widgets::ListPage(cards_, widgets::EmptyListText{
                                            .title = QStringLiteral("还没有品牌档案"),
                                            .message = QStringLiteral("当前工作区还未完成正式建档，先录入品牌定位、平台和目标客户，再继续推进内容计划。"),
                                            .actionLabel = QStringLiteral("开始品牌建档"),
                                            .onAction = [this] { openBrandDialog(); },
                                        });
  next_ = new widgets::ZoOutlineButton(QStringLiteral("下一步：内容计划"), QStringLiteral("arrow_forward"));
  next_->setObjectName(QStringLiteral("nextStep"));
  scaffold_ = installWorkbenchFrame(this, {
      .title = QStringLiteral("品牌工作台"),
      .subtitle = QStringLiteral("维护品牌定位、平台与目标受众，作为内容和线索的业务入口。"),
      .actionLabel = QStringLiteral("去创建品牌"),
      .onAction = [this] { openBrandDialog(); },
      .onRefresh = [this] { list_->refreshArea()->refresh(); },
      .body = list_,
      .headerActions = {next_},
  });

  connect(list_, &widgets::ListPage::reloadRequested, &controller_, &BrandsController::load);
  // The row serves as an index into the current brands, which works because render() adds one card
  // per brand in the same order. With three brands, rows 0 to 2 open the editor, while -1 and 3 do
  // nothing. The dialog gets a copy, so a reload that replaces the list can't change a brand being
  // edited.
  auto edit = [this](int row) {
    const auto& brands = controller_.state().brands;
    if (row >= 0 && row < static_cast<int>(brands.size())) openBrandDialog(brands[static_cast<size_t>(row)]);
  };
  connect(cards_, &widgets::InfoCardList::cardTapped, this, edit);
  // The action's index is ignored because each card has just one action, which does the same as
  // tapping the card.
  connect(cards_, &widgets::InfoCardList::actionPressed, this, [edit](int row, int) { edit(row); });
  connect(&controller_, &core::Notifier::changed, this, &BrandsScreen::render);
  // render() sets the handler only when nextEnabled_ flips, so the button's starting state,
  // without a handler, is set here.
  next_->setOnPressed({});
  controller_.load();
  render();
}

BrandEditorDialog* BrandsScreen::openBrandDialog(std::optional<models::BrandItem> brand) {
  auto* dialog = new BrandEditorDialog(controller_, std::move(brand), this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

void BrandsScreen::render() {
  const BrandsState& s = controller_.state();
  std::vector<widgets::InfoCardData> cards;
  cards.reserve(s.brands.size());
  for (const models::BrandItem& brand : s.brands) {
    cards.push_back({.title = brand.name,
                     .badge = brand.platform,
                     .lines = brandCardLines(brand),
                     .color = core::AppColors::primaryBlue,
                     .actions = {QStringLiteral("编辑品牌")}});
  }
  cards_->setCards(std::move(cards));
  const ListBody body = s.body();
  list_->showState(body.phase, s.error, body.reloading);
  // The way on follows the brands of the last good load, also after a
  // failed reload.
  if (s.hasRealBrand() != nextEnabled_) {
    // Going from no brands to two installs the handler; going from two to three changes nothing
    // here.
    nextEnabled_ = s.hasRealBrand();
    next_->setOnPressed(nextEnabled_ ? std::function<void()>([this] { go_(QStringLiteral("/content-plans")); })
                                     : std::function<void()>());
  }
  // A failed first load counts too, because settled means ended, not succeeded.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
