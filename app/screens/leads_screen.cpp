/*
 * Builds the review page and keeps it in step with its controller. Buttons, card presses and the
 * list's reload request go to the controller or open a dialog; each change of the controller's
 * state comes back through render, which redraws header, cards and list from that state. Card
 * presses arrive as a row and an action number, and shown_ turns the row back into an item. It
 * must therefore hold the same items in the same order as the cards on screen.
 */
#include "app/screens/leads_screen.h"

#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/screens/workbench_page.h"
#include "app/screens/lead_dialogs.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/readiness_header.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

namespace {

// The values are the positions of the buttons in each card's actions list in render, since a press
// reports its position. Moving, adding or removing a button there means changing these numbers as
// well.
enum Action { kEdit = 0, kExport = 1, kReview = 2, kSop = 3 };

}  // namespace

LeadsScreen::LeadsScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(providers.read(providers::saasServiceProvider), ConnectorExportService::of(providers),
                  providers.read(providers::clockProvider), this),
      go_(std::move(go)) {
  cards_ = new widgets::InfoCardList;
  list_ = new widgets::ListPage(
      cards_, {.title = QStringLiteral("还没有待审内容"),
               .message = QStringLiteral("当前工作区还没有待发布审核记录。先从内容资产沉淀至少一条待发布内容，并补齐来源内容、发布上下文、审核备注和复核时间。"),
               .actionLabel = QStringLiteral("新增审核项"),
               .onAction = [this] { openLeadDialog(); }});
  // The header stands above the list and the empty panel alike.
  header_ = new widgets::ReadinessHeader;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(header_);
  column->addWidget(list_, 1);
  next_ = new widgets::ZoOutlineButton(QStringLiteral("下一步：发布 SOP"), QStringLiteral("route"));
  next_->setObjectName(QStringLiteral("nextStep"));
  scaffold_ = installWorkbenchFrame(this, {
      .title = QStringLiteral("待发布内容审核"),
      .subtitle = QStringLiteral("复核待发布内容的来源、渠道、风险备注与发布时间，确认后再进入发布 SOP。"),
      .actionLabel = QStringLiteral("新增审核项"),
      .onAction = [this] { openLeadDialog(); },
      .onRefresh = [this] { list_->refreshArea()->refresh(); },
      .body = body,
      .headerActions = {next_},
  });

  connect(list_, &widgets::ListPage::reloadRequested, &controller_, [this] { controller_.load(); });
  // A tap on the card itself does the same as its first button and opens the editor.
  connect(cards_, &widgets::InfoCardList::cardTapped, this, [this](int row) { pressCard(row, kEdit); });
  connect(cards_, &widgets::InfoCardList::actionPressed, this, &LeadsScreen::pressCard);
  connect(&controller_, &core::Notifier::changed, this, &LeadsScreen::render);
  connect(&controller_, &LeadsController::notice, this, [this](const QString& text, bool failure) {
    widgets::showSnackBar(this, text, failure ? widgets::SnackKind::error : widgets::SnackKind::neutral);
  });
  connect(&controller_, &LeadsController::exported, this, [this](const QString& text, const QString& path) {
    showExportedSnack(this, text, controller_.exports(), path);
  });
  connect(&controller_, &LeadsController::sopDone, this, [this](const QString& text) {
    widgets::showSnackBar(this, text, widgets::SnackKind::success);
    go_(QStringLiteral("/playbooks"));
  });
  // Starts the button without a handler, which matches nextEnabled_ being false. render sets a
  // handler only when that flag changes, so the two have to agree from the start.
  next_->setOnPressed({});
  // Comes after the connections so that no state change of this first load is missed. The direct
  // render then draws the page at once, whether or not load has already announced a change.
  controller_.load();
  render();
}

LeadEditorDialog* LeadsScreen::openLeadDialog(std::optional<models::LeadItem> lead) {
  const LeadsState& s = controller_.state();
  // Refused without a message, as in openReplyDialog: the run writes back an item built from the
  // copy it took at its start, and a save made meanwhile would be lost.
  if (s.running) return nullptr;
  if (s.brands.empty()) {
    widgets::showSnackBar(this, QStringLiteral("请先创建品牌"));
    return nullptr;
  }
  auto* dialog = new LeadEditorDialog(controller_.saas(), s.brands, s.assets, std::move(lead), this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

// Needs no check for brands, unlike the editor, because it works on an item that already exists.
GenerateLeadReplyDialog* LeadsScreen::openReplyDialog(const models::LeadItem& lead) {
  if (controller_.state().running) return nullptr;
  auto* dialog = new GenerateLeadReplyDialog(controller_.saas(), providers_.read(providers::clockProvider), lead, this);
  openReloadingOnAccept(dialog, this, [this] { controller_.load(); });
  return dialog;
}

void LeadsScreen::pressCard(int row, int action) {
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  // A copy, not a reference: starting an SOP sets the running flag, which can lead to render and
  // so replace shown_ while the item is still in use.
  const models::LeadItem lead = shown_[static_cast<size_t>(row)];
  switch (action) {
    case kEdit: openLeadDialog(lead); break;
    case kExport: controller_.exportLead(lead); break;
    case kReview: openReplyDialog(lead); break;
    case kSop: controller_.runSop(lead); break;
    default: break;
  }
}

void LeadsScreen::render() {
  const LeadsState& s = controller_.state();
  // Sorted once and used for both the cards and the row lookup in pressCard. Cards built straight
  // from s.leads would let a press act on a different item.
  shown_ = deliverySortedLeads(s.leads);
  const QDateTime now = providers_.read(providers::clockProvider).now();
  std::vector<widgets::InfoCardData> cards;
  cards.reserve(shown_.size());
  for (const models::LeadItem& lead : shown_) {
    cards.push_back({.title = lead.nickname,
                     .badge = lead.status,
                     .lines = leadCardLines(lead, s.lists()),
                     .color = leadAccent(lead, now),
                     .actions = {QStringLiteral("编辑审核"), QStringLiteral("导出"), QStringLiteral("AI 审核"),
                                 s.running ? QStringLiteral("执行中...") : QStringLiteral("跑 SOP")}});
  }
  cards_->setCards(std::move(cards));
  const int ready = readyLeadCount(s.leads);
  // With 3 items of which 2 are ready the header reads "可发布内容 2 / 3" in amber; it turns green only
  // when both counts are equal.
  header_->set(QStringLiteral("可发布内容 %1 / %2").arg(ready).arg(s.leads.size()),
               ready == static_cast<int>(s.leads.size()) ? core::AppColors::readyGreen : core::AppColors::warningAmber,
               leadDeliveryStageLabel(s.leads),
               QStringLiteral("正式发布前，内容需要同时具备来源内容、发布上下文、审核备注和复核时间。") +
                   leadDeliveryNextAction(s.leads));
  const ListBody body = s.body();
  // Hidden in the other phases, where the counts would not come from a finished load.
  header_->setVisible(body.phase == core::ListPhase::loaded || body.phase == core::ListPhase::empty);
  list_->showState(body.phase, s.error, body.reloading);
  const bool deliverable = ready > 0;
  // The handler is touched only when readiness flips. Going from 0 to 1 ready items sets it, from
  // 1 to 2 leaves it alone, and back to 0 replaces it with an empty function.
  if (deliverable != nextEnabled_) {
    nextEnabled_ = deliverable;
    next_->setOnPressed(deliverable ? std::function<void()>([this] { go_(QStringLiteral("/playbooks")); })
                                    : std::function<void()>());
  }
  // Reported from the settled flag rather than from the phase; as render runs on each change, this
  // may be called more than once.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
