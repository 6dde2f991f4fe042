/*
 * Shows content assets as cards under a readiness header and turns presses into dialogs,
 * controller calls or navigation through go_. The controller holds the data: its changed signal
 * runs render(), which rebuilds what is on screen from the state, while its other signals become
 * snack bars, a reply dialog or a move to the leads page. shown_ holds the assets in card order,
 * and a pressed card is looked up there by row, so it must be refreshed together with the cards.
 */
#include "app/screens/content_assets_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/screens/workbench_page.h"
#include "app/screens/content_asset_dialogs.h"
#include "app/screens/lead_dialogs.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/readiness_header.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

namespace {

// The values match the positions of the buttons in the .actions list that render() builds, so the
// two must be reordered together.
enum Action { kEdit = 0, kExport = 1, kReview = 2 };

}  // namespace

// The widgets are made first, because the frame takes list_ and next_ and the handlers use them.
// The signals are connected before the first load so that none of its results is missed.
ContentAssetsScreen::ContentAssetsScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(providers.read(providers::saasServiceProvider), ConnectorExportService::of(providers),
                  providers.read(providers::clockProvider), this),
      go_(std::move(go)) {
  // The readiness header sits above the cards inside the list's state.
  header_ = new widgets::ReadinessHeader;
  cards_ = new widgets::InfoCardList;
  auto* listColumn = new QWidget;
  auto* listLayout = new QVBoxLayout(listColumn);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(12);
  listLayout->addWidget(header_);
  listLayout->addWidget(cards_, 1);

  list_ = new widgets::ListPage(listColumn, {});
  next_ = new widgets::ZoOutlineButton(QStringLiteral("下一步：发布审核"), QStringLiteral("arrow_forward"));
  next_->setObjectName(QStringLiteral("nextStep"));
  scaffold_ = installWorkbenchFrame(this, {
      .title = QStringLiteral("内容资产"),
      .subtitle = QStringLiteral("维护草稿、正文、封面文案与标签，并接入 AI 批量生成能力。"),
      .actionLabel = QStringLiteral("去生成内容"),
      .onAction = [this] { openAssetDialog(); },
      .onRefresh = [this] { list_->refreshArea()->refresh(); },
      .body = list_,
      .headerActions = {next_},
  });

  connect(list_, &widgets::ListPage::reloadRequested, &controller_, [this] { controller_.load(); });
  // A tap on the card itself counts as its edit button, so it goes through the same row check in
  // pressCard.
  connect(cards_, &widgets::InfoCardList::cardTapped, this, [this](int row) { pressCard(row, kEdit); });
  connect(cards_, &widgets::InfoCardList::actionPressed, this, &ContentAssetsScreen::pressCard);
  connect(&controller_, &core::Notifier::changed, this, &ContentAssetsScreen::render);
  connect(&controller_, &ContentAssetsController::notice, this, [this](const QString& text, bool failure) {
    widgets::showSnackBar(this, text, failure ? widgets::SnackKind::error : widgets::SnackKind::neutral);
  });
  connect(&controller_, &ContentAssetsController::exported, this, [this](const QString& text, const QString& path) {
    showExportedSnack(this, text, controller_.exports(), path);
  });
  connect(&controller_, &ContentAssetsController::openReview, this,
          [this](const models::LeadItem& lead) { openReplyDialog(lead); });
  // The hand-off has already reloaded the lists when this arrives, so the page can move on without
  // a load of its own.
  connect(&controller_, &ContentAssetsController::handedOff, this, [this](const QString& text) {
    widgets::showSnackBar(this, text, widgets::SnackKind::success);
    go_(QStringLiteral("/leads"));
  });
  // render() touches this button only when the deliverable state flips, so its starting condition,
  // no handler, is set here.
  next_->setOnPressed({});
  controller_.load();
  // Draws the current state directly, without relying on a changed signal to have arrived.
  render();
}

// Without an asset the editor opens in create mode. Returns null, after a hint in a snack bar,
// when there is no brand or no plan. The dialog receives its own copies of both lists, so a reload
// while it is open does not alter its choices.
ContentAssetEditorDialog* ContentAssetsScreen::openAssetDialog(std::optional<models::ContentAssetItem> asset) {
  const ContentAssetsState& s = controller_.state();
  if (!s.canOpenEditors()) {
    widgets::showSnackBar(this, QStringLiteral("请先创建品牌和内容计划"));
    return nullptr;
  }
  auto* dialog = new ContentAssetEditorDialog(controller_.saas(), s.brands, s.plans, std::move(asset), this);
  // An accepted dialog has changed stored data, so the lists are fetched again; the cards are not
  // patched locally.
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

// Has the same precondition as openAssetDialog, at least one brand and one plan, and likewise
// returns null when it is not met.
GenerateAssetDialog* ContentAssetsScreen::openGenerateDialog() {
  const ContentAssetsState& s = controller_.state();
  if (!s.canOpenEditors()) {
    widgets::showSnackBar(this, QStringLiteral("请先创建品牌和内容计划"));
    return nullptr;
  }
  auto* dialog = new GenerateAssetDialog(controller_.saas(), s.brands, s.plans, this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

// Needs no brand or plan check because it works on a lead that already exists. An accepted reply
// reloads the lists as well.
GenerateLeadReplyDialog* ContentAssetsScreen::openReplyDialog(const models::LeadItem& lead) {
  auto* dialog = new GenerateLeadReplyDialog(controller_.saas(), providers_.read(providers::clockProvider), lead, this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

// A complete asset is exported straight away. With issues, nothing is written until the user
// presses the continue action in the snack bar; two issues, for example, are listed there joined
// by "、".
void ContentAssetsScreen::exportAsset(const models::ContentAssetItem& asset) {
  const ContentAssetsState& s = controller_.state();
  if (s.exporting) return;
  const QStringList issues = assetExportIssues(asset, s.lists());
  if (issues.isEmpty()) return controller_.exportAsset(asset);
  auto* host = widgets::SnackBarHost::of(this);
  // Without a host the question cannot be asked, so the incomplete asset is not exported.
  if (!host) return;
  host->show({.text = QStringLiteral("导出前请先补齐：") + issues.join(QStringLiteral("、")),
              .actionLabel = QStringLiteral("继续导出"),
              .onAction = [this, guard = QPointer<ContentAssetsScreen>(this), asset] {
                if (guard) controller_.exportAsset(asset);
              },
              .duration = std::nullopt});
}

void ContentAssetsScreen::pressCard(int row, int action) {
  // Rows come from the widget as plain ints. With three cards shown, 0 to 2 pass, while -1 and 3
  // are dropped.
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  // A copy, not a reference: the actions below can change the controller's state, which runs
  // render() and replaces shown_ while the asset is still in use.
  const models::ContentAssetItem asset = shown_[static_cast<size_t>(row)];
  switch (action) {
    case kEdit: openAssetDialog(asset); break;
    case kExport: exportAsset(asset); break;
    case kReview:
      // Shown but not offered for an asset that is not ready.
      if (!isAssetDeliveryReady(asset, controller_.state().lists())) return;
      controller_.handOffToReview(asset);
      break;
    default: break;
  }
}

// Rebuilds the page from the controller's state after each change. The cards are set in full each
// time, while the empty text and the next button are updated only when their condition changes.
void ContentAssetsScreen::render() {
  const ContentAssetsState& s = controller_.state();
  // Must be the same order as the cards built below, because pressCard finds the asset by its row
  // here.
  shown_ = deliverySortedAssets(s.assets, s.lists());
  std::vector<widgets::InfoCardData> cards;
  cards.reserve(shown_.size());
  for (const models::ContentAssetItem& asset : shown_) {
    const QStringList issues = assetExportIssues(asset, s.lists());
    // Only the button's label depends on this. Either label leads to handOffToReview, which opens
    // the existing lead or creates one.
    const bool hasLead = findLeadByAsset(asset.id, s.leads).has_value();
    cards.push_back({.title = asset.title,
                     .badge = assetReadinessLabel(issues),
                     .lines = assetCardLines(asset, s.lists()),
                     .color = assetReadinessColor(issues),
                     .actions = {QStringLiteral("编辑内容"),
                                 s.exporting ? QStringLiteral("导出中...") : QStringLiteral("导出到本地"),
                                 hasLead ? QStringLiteral("生成审核建议") : QStringLiteral("转审核+AI复核")}});
  }
  cards_->setCards(std::move(cards));

  const int ready = readyAssetCount(s.assets, s.lists());
  // An empty list does not count as all ready: 0 of 0 stays amber, as does 2 of 3, and 3 of 3
  // turns green.
  const bool allReady = !s.assets.empty() && ready == static_cast<int>(s.assets.size());
  header_->set(QStringLiteral("内容就位 %1 / %2").arg(ready).arg(s.assets.size()),
               allReady ? core::AppColors::readyGreen : core::AppColors::warningAmber,
               assetDeliveryStageLabel(s.assets, s.lists()),
               QStringLiteral("交付前至少需要品牌、计划、标题、正文、封面文案和标签就位。") +
                   assetDeliveryNextAction(s.assets, s.lists()));

  // The empty panel leads back to the first missing step.
  const int emptyFor = s.brands.empty() ? 0 : s.plans.empty() ? 1 : 2;
  // 0 means no brand, 1 a brand but no plan, 2 both present. Brands are tested first, so with
  // neither the panel points to the brand page. The text and its action are replaced only when
  // this number changes.
  if (emptyFor_ != emptyFor) {
    emptyFor_ = emptyFor;
    if (emptyFor == 0) {
      list_->setEmptyText({.title = QStringLiteral("先完成品牌建档"),
                           .message = QStringLiteral("当前工作区还没有正式品牌档案，先完成品牌建档，再进入内容生产。"),
                           .actionLabel = QStringLiteral("去完成品牌建档"),
                           .onAction = [this] { go_(QStringLiteral("/brands")); }});
    } else if (emptyFor == 1) {
      list_->setEmptyText({.title = QStringLiteral("先完成内容计划"),
                           .message = QStringLiteral("当前工作区还没有正式内容计划，先补齐计划，再生成当前交付所需内容资产。"),
                           .actionLabel = QStringLiteral("去完成内容计划"),
                           .onAction = [this] { go_(QStringLiteral("/content-plans")); }});
    } else {
      list_->setEmptyText({.title = QStringLiteral("还没有内容资产"),
                           .message = QStringLiteral("当前工作区还没有正式内容资产，先生成正文、封面文案和标签，再继续推进发布审核。"),
                           .actionLabel = QStringLiteral("开始生成内容"),
                           .onAction = [this] { openGenerateDialog(); }});
    }
  }
  // The list's phase is set after the empty text, so an empty list appears with the text for the
  // current missing step.
  const ListBody body = s.body();
  list_->showState(body.phase, s.error, body.reloading);
  const bool deliverable = s.hasDeliverableAsset();
  // One deliverable asset is enough to open the next step. An empty function takes the handler
  // away again when the last one is gone.
  if (deliverable != nextEnabled_) {
    nextEnabled_ = deliverable;
    next_->setOnPressed(deliverable ? std::function<void()>([this] { go_(QStringLiteral("/leads")); })
                                    : std::function<void()>());
  }
  // Marks the page as loaded only once the state reports itself settled, and after everything
  // above has been drawn from it.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
