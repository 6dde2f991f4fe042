#pragma once
// The rules the workbench pages share and the ones of the brand and content
// plan pages that need no widget: what a list page's body shows, the
// editors' checks (the first missing field's message, or none) and the
// cards' lines.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/core/list_load.h"
#include "app/models/brand_item.h"
#include "app/models/content_plan_item.h"

namespace orbilune::app::screens {

// A list page's body: the spinner until a load first succeeds, then the
// error while the newest load failed, then the empty panel or the list. A
// reload over a good list keeps it on screen, marked as reloading.
struct ListBody {
  core::ListPhase phase = core::ListPhase::loading;
  bool reloading = false;
  bool operator==(const ListBody&) const = default;
};
ListBody listBody(bool loading, bool failed, bool empty, bool everLoaded);

struct BrandDraft {
  QString name, platform, positioning, audience;
  // The same draft with its texts trimmed.
  BrandDraft trimmed() const;
};
// Checks name, platform, positioning, audience, in that order, trimmed.
std::optional<QString> validateBrandDraft(const BrandDraft& draft);
QStringList brandCardLines(const models::BrandItem& brand);

struct PlanDraft {
  QString brandId, title, platform, contentType, source, goal, status;
  PlanDraft trimmed() const;
};
// Checks title, platform, content type, goal, in that order, trimmed;
// source and status may be empty.
std::optional<QString> validatePlanDraft(const PlanDraft& draft);
// The brand is the first loaded one with the plan's brand id.
QStringList planCardLines(const models::ContentPlanItem& plan, const std::vector<models::BrandItem>& brands);

}  // namespace orbilune::app::screens
