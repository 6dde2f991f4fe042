/*
 * Runs the loading, export and review hand-off of content assets over one shared state value and
 * reports outcomes through signals. An export or hand-off tests its own busy flag, sets it through
 * setFlag before the asynchronous call and clears it once the work has ended. The hand-off is a
 * chain: create the lead, generate its reply, reload the lists, with each step started from the
 * success of the one before.
 */
#include "app/screens/content_assets_controller.h"

#include "app/core/when_all.h"
#include "app/platform/clock.h"

namespace orbilune::app::screens {

ContentAssetsController::ContentAssetsController(services::SaaSService& saas, ConnectorExportService exports,
                                                 const platform::Clock& clock, QObject* parent)
    : WorkbenchLoadController<ContentAssetsState>(ContentAssetsState{}, parent),
      saas_(saas),
      exports_(exports),
      clock_(clock) {}

// Fetches the four lists together and assigns them in one step. The order inside std::tie must
// follow the order of the whenAll arguments: brands, plans, assets, leads.
core::Pending<bool, std::monostate> ContentAssetsController::load() {
  return runLoad(core::whenAll(saas_.listBrands(), saas_.listContentPlans(), saas_.listContentAssets(), saas_.listLeads()),
          [](ContentAssetsState& s, const auto& got) { std::tie(s.brands, s.plans, s.assets, s.leads) = got; });
}

// Copies the whole state, changes one flag and passes the copy to setState, so a flag change takes
// the same path as other state updates. The member pointer lets one method serve both busy flags.
void ContentAssetsController::setFlag(bool ContentAssetsState::*flag, bool on) {
  ContentAssetsState next = state();
  next.*flag = on;
  setState(std::move(next));
}

void ContentAssetsController::exportAsset(const models::ContentAssetItem& asset) {
  if (state().exporting) return;
  setFlag(&ContentAssetsState::exporting, true);
  const ContentAssetsState& s = state();
  exports_.exportContentAsset(asset, brandNameOf(asset.brandId, s.brands), planTitleOf(asset.planId, s.plans))
      .then(core::Guard(this), [this](const ExportCall::Outcome& done) {
        // Cleared before either signal is emitted, so a slot that starts another export at once is
        // not turned away by the check at the top.
        setFlag(&ContentAssetsState::exporting, false);
        if (done) {
          emit exported(ConnectorExportService::exportSuccessMessage(*done), done->record.filePath);
        } else {
          emit notice(ConnectorExportService::exportFailureMessage(done.error()), true);
        }
      });
}

// The order of the checks decides the answer: a running hand-off is ignored silently, then a
// missing brand and an incomplete asset are reported, and only a complete asset that already has a
// lead opens that lead.
void ContentAssetsController::handOffToReview(const models::ContentAssetItem& asset) {
  const ContentAssetsState& s = state();
  if (s.creatingReview) return;
  if (s.brands.empty()) return emit notice(QStringLiteral("请先创建品牌"), true);
  const QStringList issues = assetExportIssues(asset, s.lists());
  if (!issues.isEmpty()) return emit notice(QStringLiteral("请先补齐内容资产：") + issues.join(QStringLiteral("、")), true);
  if (const auto lead = findLeadByAsset(asset.id, s.leads)) return emit openReview(*lead);

  const AssetReviewHandoff h = assetReviewHandoff(asset);
  // 86400 seconds is 24 hours. The time is computed once so that the lead and its generated reply
  // carry the same follow-up time.
  const QDateTime reviewAt = clock_.now().addSecs(86400);
  setFlag(&ContentAssetsState::creatingReview, true);
  auto fail = [this](const QString& text, bool created) {
    setFlag(&ContentAssetsState::creatingReview, false);
    emit notice(QStringLiteral("创建发布审核失败：") + text, true);
    // The item is stored: the lists must show it, so the next press opens
    // its review instead of making a second one.
    if (created) load();
  };
  saas_
      .createLead({.brandId = asset.brandId,
                   .sourceAssetId = asset.id,
                   .channel = QStringLiteral("content_review"),
                   .nickname = h.nickname,
                   .intentLevel = QStringLiteral("medium"),
                   .status = QStringLiteral("new"),
                   .dealStage = QStringLiteral("new"),
                   .dealValue = 0,
                   .offer = brandNameOf(asset.brandId, s.brands),
                   .lostReason = QString(),
                   .contact = h.contact,
                   .notes = h.notes,
                   .nextFollowUpAt = reviewAt})
      .then(core::Guard(this), [this, h, reviewAt, fail](const services::SaaSCall<models::LeadItem>::Outcome& lead) {
        // Nothing was stored at this point, so there is no need to reload; a failure of the next
        // call passes true because the lead then exists.
        if (!lead) return fail(lead.error().text(), false);
        saas_.generateLeadReply(lead->id, h.goal, true, reviewAt, QStringLiteral("contacted"))
            .then(core::Guard(this), [this, fail](const services::SaaSCall<services::GeneratedLeadReply>::Outcome& r) {
              if (!r) return fail(r.error().text(), true);
              // creatingReview stays set until the reload ends, so another hand-off cannot start
              // while the new lead may still be absent from the list.
              load().then(core::Guard(this), [this](const auto& loaded) {
                setFlag(&ContentAssetsState::creatingReview, false);
                if (!*loaded) {
                  emit notice(QStringLiteral("创建发布审核失败：") + state().error, true);
                  return;
                }
                emit handedOff(QStringLiteral("已创建审核项并写入 AI 审核建议，可继续到审核页复核发布记录。"));
              });
            });
      });
}

}  // namespace orbilune::app::screens
