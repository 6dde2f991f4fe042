/*
 * Provides two dialogs around one review item: a form that creates or edits it, and one that asks
 * the service for a review suggestion. The form copies its fields into a draft, validates it, then
 * sends one create or update call and closes on success. The suggestion dialog can merely show the
 * reply or also have it stored; two flags track the running call, and render() turns them into
 * button states. In both, a failed call shows a snack bar and leaves the dialog open for another
 * try.
 */
#include "app/screens/lead_dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/platform/clock.h"
#include "app/screens/content_asset_dialogs.h"
#include "app/screens/content_review_logic.h"
#include "app/screens/content_review_presets.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/labels.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::screens {

using widgets::DialogDropdown;
using widgets::DialogTextField;

// The presence of lead decides between editing and creating, here and again in submitDraft(). The
// title reads the parameter before it is moved into lead_, as the base class is initialised first.
// The service is held by reference and must outlive the dialog.
LeadEditorDialog::LeadEditorDialog(services::SaaSService& saas, std::vector<models::BrandItem> brands,
                                   std::vector<models::ContentAssetItem> assets, std::optional<models::LeadItem> lead,
                                   QWidget* parent)
    : widgets::FormDialog(lead ? QStringLiteral("编辑审核项") : QStringLiteral("新增审核项"), QStringLiteral("保存"), parent),
      saas_(saas),
      lead_(std::move(lead)) {
  setObjectName(QStringLiteral("leadEditorDialog"));
  // The first entry has an empty id, so "不关联内容" is a real choice that is sent as an empty source
  // id.
  std::vector<DialogDropdown::Item> sources{{QString(), QStringLiteral("不关联内容")}};
  for (const models::ContentAssetItem& a : assets) sources.emplace_back(a.id, a.title);
  brand_ = new DialogDropdown(QStringLiteral("品牌"), brandChoices(brands));
  source_ = new DialogDropdown(QStringLiteral("来源内容"), std::move(sources));
  channel_ = new DialogTextField(QStringLiteral("发布渠道"));
  nickname_ = new DialogTextField(QStringLiteral("审核标题"));
  intent_ = new DialogTextField(QStringLiteral("审核等级"));
  status_ = new DialogTextField(QStringLiteral("状态"));
  stage_ = new DialogTextField(QStringLiteral("审核阶段"));
  value_ = new DialogTextField(QStringLiteral("预估影响"));
  offer_ = new DialogTextField(QStringLiteral("发布说明/产品"));
  contact_ = new DialogTextField(QStringLiteral("发布上下文 *"), {.maxLines = 3});
  notes_ = new DialogTextField(QStringLiteral("审核备注 *"), {.maxLines = 3});
  followUp_ = new DialogTextField(QStringLiteral("复核时间（YYYY-MM-DD HH:mm）"));
  lostReason_ = new DialogTextField(QStringLiteral("退回原因"), {.maxLines = 2});
  // Kept in a variable, unlike the other preset rows, because editing must disable these chips
  // too; a read-only field alone would leave them clickable.
  widgets::PresetChips* channelChips = widgets::presetChipsFor(channel_, kLeadChannelPresets);
  content()->addWidget(brand_);
  content()->addWidget(source_);
  content()->addWidget(channel_);
  content()->addWidget(channelChips);
  content()->addWidget(nickname_);
  content()->addWidget(intent_);
  content()->addWidget(widgets::presetChipsFor(intent_, kLeadLevelPresets));
  content()->addWidget(status_);
  content()->addWidget(widgets::presetChipsFor(status_, kLeadStatusPresets));
  content()->addWidget(stage_);
  content()->addWidget(widgets::presetChipsFor(stage_, kLeadStagePresets));
  content()->addWidget(value_);
  content()->addWidget(offer_);
  content()->addWidget(contact_);
  content()->addWidget(widgets::presetChipsFor(contact_, kLeadContextPresets));
  content()->addWidget(notes_);
  content()->addWidget(widgets::presetChipsFor(notes_, kLeadNotesPresets));
  // The count at this point is the position just after the notes presets, so moving this call
  // moves where the error is placed.
  placeErrorAt(content()->count());
  content()->addWidget(followUp_);
  content()->addWidget(lostReason_);
  content()->addWidget(widgets::presetChipsFor(lostReason_, kReviewNotePresets));

  // brandId_ and assetId_ hold the choices that submitDraft() sends; the dropdowns are set from
  // them below. They therefore have to be filled in both branches before setValue() runs.
  if (lead_) {
    brandId_ = lead_->brandId;
    assetId_ = lead_->sourceAssetId;
    channel_->setText(lead_->channel);
    nickname_->setText(lead_->nickname);
    intent_->setText(lead_->intentLevel);
    status_->setText(lead_->status);
    stage_->setText(lead_->dealStage);
    value_->setText(QString::number(lead_->dealValue));
    offer_->setText(lead_->offer);
    contact_->setText(lead_->contact);
    notes_->setText(lead_->notes);
    followUp_->setText(formatFollowUpForInput(lead_->nextFollowUpAt));
    lostReason_->setText(lead_->lostReason);
    // An edit carries none of the three: shown as stored, not to be changed.
    brand_->setEnabled(false);
    source_->setEnabled(false);
    channel_->setReadOnly(true);
    channelChips->setEnabled(false);
  } else {
    // A new item starts with the first brand. The empty check is required, since front() on an
    // empty vector is undefined.
    brandId_ = brands.empty() ? QString() : brands.front().id;
    channel_->setText(QStringLiteral("wechat"));
    intent_->setText(QStringLiteral("medium"));
    status_->setText(QStringLiteral("new"));
    stage_->setText(QStringLiteral("new"));
    value_->setText(QStringLiteral("0"));
  }
  brand_->setValue(brandId_);
  source_->setValue(assetId_);
  // The members already match the dropdowns here, so from now on these callbacks carry the user's
  // later picks into them.
  brand_->setOnChanged([this](const QString& id) { brandId_ = id; });
  source_->setOnChanged([this](const QString& id) { assetId_ = id; });
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 900);
}

// Matches the full label, including marks such as the " *" in "审核备注 *", and returns null when
// nothing matches. The two dropdowns are not text fields and cannot be found this way.
DialogTextField* LeadEditorDialog::field(const QString& label) const {
  for (DialogTextField* f : {channel_, nickname_, intent_, status_, stage_, value_, offer_, contact_, notes_, followUp_,
                             lostReason_}) {
    if (f->label() == label) return f;
  }
  return nullptr;
}

// Validates the raw text first and stops at the first problem reported, so no call is made with a
// rejected draft. Trimming happens afterwards, when the request is built.
void LeadEditorDialog::submitDraft() {
  // The values are matched by position and all are strings, so a swapped pair would still compile;
  // keep the order equal to the fields of LeadDraft.
  const LeadDraft draft{channel_->text(), nickname_->text(), intent_->text(),  status_->text(),
                        stage_->text(),   value_->text(),    offer_->text(),   contact_->text(),
                        notes_->text(),   followUp_->text(), lostReason_->text()};
  if (const auto missing = validateLeadDraft(draft)) return fail(*missing);
  // The parse result has several kinds, and just the time kind gives a date below; any other is
  // sent as no review time.
  const FollowUpInput followUp = parseFollowUpInput(draft.followUp);
  const services::LeadInput input{
      .brandId = brandId_,
      .sourceAssetId = assetId_,
      .channel = draft.channel.trimmed(),
      .nickname = draft.nickname.trimmed(),
      .intentLevel = draft.intentLevel.trimmed(),
      .status = draft.status.trimmed(),
      .dealStage = draft.dealStage.trimmed(),
      .dealValue = parseDealValue(draft.dealValue),
      .offer = draft.offer.trimmed(),
      .lostReason = draft.lostReason.trimmed(),
      .contact = draft.contact.trimmed(),
      .notes = draft.notes.trimmed(),
      .nextFollowUpAt = followUp.kind == FollowUpKind::time ? std::optional<QDateTime>(followUp.at) : std::nullopt,
  };
  // An edit sends brand, source and channel as well, but their inputs are locked, so they carry
  // the stored values apart from trimming of the channel.
  auto call = lead_ ? saas_.updateLead(lead_->id, input) : saas_.createLead(input);
  // The callback uses the dialog's members, so it is registered with core::Guard(this). On failure
  // the form is released from its busy state and the typed text stays in place.
  call.then(core::Guard(this), [this](const services::SaaSCall<models::LeadItem>::Outcome& saved) {
    if (saved) return succeed();
    setBusy(false);
    widgets::showSnackBar(this, saved.error().text(), widgets::SnackKind::error);
  });
}

// The item is copied, so a stored run works from its status and review time as they were when the
// dialog opened. The service and clock are references and must outlive the dialog.
GenerateLeadReplyDialog::GenerateLeadReplyDialog(services::SaaSService& saas, const platform::Clock& clock,
                                                 models::LeadItem lead, QWidget* parent)
    : QDialog(parent), saas_(saas), clock_(clock), lead_(std::move(lead)) {
  setObjectName(QStringLiteral("generateLeadReplyDialog"));
  setModal(true);
  setMaximumWidth(widgets::FormDialog::kMaxWidth);
  const core::AppTheme theme = core::AppTheme::dark();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(widgets::plainLabel(QStringLiteral("AI 审核建议"), theme.text.headlineSmall, core::AppColors::primaryText));
  goal_ = new DialogTextField(QStringLiteral("审核目标 *"), {.maxLines = 3});
  goal_->setText(QStringLiteral("确认发布风险与修改建议"));
  column->addWidget(goal_);
  column->addWidget(widgets::presetChipsFor(goal_, kReplyGoalPresets));
  error_ = widgets::plainLabel({}, theme.text.bodyMedium, core::AppColors::errorRed, widgets::Wrap::Yes);
  error_->setObjectName(QStringLiteral("replyDialogError"));
  error_->hide();
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  generate_ = new widgets::ZoButton(QStringLiteral("生成建议"), widgets::ZoButtonVariant::secondary);
  generate_->setIcon(QStringLiteral("auto_fix_high"));
  persist_ = new widgets::ZoButton(QStringLiteral("生成并写入审核"));
  persist_->setIcon(QStringLiteral("save"));
  close_ = new widgets::ZoButton(QStringLiteral("关闭"), widgets::ZoButtonVariant::ghost);
  buttons->addWidget(generate_);
  buttons->addWidget(persist_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  column->addLayout(buttons);
  // Plain text the person can select and copy; never read as markup.
  review_ = new QPlainTextEdit;
  review_->setObjectName(QStringLiteral("replyDialogReview"));
  review_->setReadOnly(true);
  review_->setMinimumHeight(180);
  review_->hide();
  column->addWidget(review_);
  // The buttons have no handlers until this first call, which also keeps the empty review box
  // hidden.
  render();
  resize(widgets::FormDialog::kMaxWidth, 420);
}

// isHidden() reports an explicit hide() on the label itself, so the answer is right even when the
// dialog is not on screen. The text check alone would not do, because hiding keeps the old
// message.
QString GenerateLeadReplyDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// Call this after each change to generating_, storing_ or the review text. While a call runs the
// three buttons get empty handlers, so neither a second request nor a close can start.
void GenerateLeadReplyDialog::render() {
  const bool working = isWorking();
  generate_->setLoading(generating_);
  persist_->setLoading(storing_);
  persist_->setLabel(storing_ ? QStringLiteral("写入中...") : QStringLiteral("生成并写入审核"));
  generate_->setOnPressed(working ? std::function<void()>() : [this] { generate(false); });
  persist_->setOnPressed(working ? std::function<void()>() : [this] { generate(true); });
  close_->setOnPressed(working ? std::function<void()>() : [this] { closeWithReview(); });
  // Visibility follows the text, so an earlier suggestion stays readable during a new call and
  // after a failed one.
  review_->setVisible(!review_->toPlainText().isEmpty());
}

// Both buttons end here. persist selects which flag, and so which button, shows progress, and
// whether a review time and next status go with the request.
void GenerateLeadReplyDialog::generate(bool persist) {
  const QString goal = goal_->text().trimmed();
  if (goal.isEmpty()) {
    error_->setText(QStringLiteral("请先填写本次审核目标"));
    error_->show();
    return;
  }
  error_->hide();
  (persist ? storing_ : generating_) = true;
  render();
  std::optional<QDateTime> followUp;
  QString nextStatus;
  // Without persist the time stays unset and the status empty. With it, a stored review time is
  // kept and a missing one becomes now plus 86400 seconds, one day; "new" moves on to "contacted"
  // and other statuses are sent unchanged.
  if (persist) {
    followUp = lead_.nextFollowUpAt ? *lead_.nextFollowUpAt : clock_.now().addSecs(86400);
    nextStatus = lead_.status == QStringLiteral("new") ? QStringLiteral("contacted") : lead_.status;
  }
  saas_.generateLeadReply(lead_.id, goal, persist, followUp, nextStatus)
      .then(core::Guard(this), [this, persist](const services::SaaSCall<services::GeneratedLeadReply>::Outcome& got) {
        // Both flags are cleared before either outcome is handled; otherwise render() would leave
        // the buttons without handlers.
        generating_ = storing_ = false;
        if (!got) {
          render();
          widgets::showSnackBar(this, got.error().text(), widgets::SnackKind::error);
          return;
        }
        // The text goes in before render(), which decides from it whether to show the box.
        review_->setPlainText(got->reply);
        render();
        // A stored run closes the dialog as accepted, while a plain one leaves it open so the
        // suggestion can be read and copied.
        if (persist) {
          widgets::showSnackBar(this, QStringLiteral("AI 审核建议已写入审核备注，并更新复核时间。"), widgets::SnackKind::success);
          accept();
        }
      });
}

// Reports Accepted once any suggestion has been generated, even if it was not stored, and Rejected
// otherwise. It calls done() directly because reject() is overridden to come back here and would
// recurse.
void GenerateLeadReplyDialog::closeWithReview() {
  done(review_->toPlainText().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void GenerateLeadReplyDialog::reject() {
  // Escape acts as "关闭", and not while a call runs.
  if (isWorking()) return;
  closeWithReview();
}

// Covers closing by the window frame. Ignoring the event keeps the dialog open during a call;
// otherwise the base handler calls reject(), so the result is the same as with the "关闭" button.
void GenerateLeadReplyDialog::closeEvent(QCloseEvent* event) {
  if (isWorking()) return event->ignore();
  QDialog::closeEvent(event);
}

}  // namespace orbilune::app::screens
