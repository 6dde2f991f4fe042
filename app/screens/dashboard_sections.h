#pragma once
// The dashboard sections' contents as plain values, built from the loaded
// data: the four review domains, the checklist cards with their
// checkpoints, the capability cards, the eight delivery steps and the four
// chain nodes. The view only draws them.

#include <QColor>
#include <QString>

#include <vector>

#include "app/screens/dashboard_data.h"

namespace orbilune::app::screens {

struct DeliveryReviewDomain {
  QString title;
  QString text;  // "四域条件已就位" once ready
  bool ready = false;
  QString icon;
  QColor color;  // green once ready
  QString route;
};

struct DeliveryReviewCheckpoint {
  QString label;
  bool met = false;
  bool operator==(const DeliveryReviewCheckpoint&) const = default;
};

struct DeliveryReviewChecklistItem {
  QString title;
  QString description;
  QString icon;
  QColor color;
  QString statusLabel;
  std::vector<DeliveryReviewCheckpoint> checkpoints;
};

struct DeliveryCapabilityItem {
  QString title;
  QString description;
  QString statusLabel;
  QColor color;
  QString icon;
  QString actionLabel;
  QString route;
};

struct DeliveryStepData {
  QString title;
  QString description;
  QString icon;
  QColor color;  // the step's own colour
  bool done = false;
  bool blocked = false;
  QString statusLabel;
  // Green when done, else grey when blocked, else its own.
  QColor displayColor() const;
};

struct DeliveryFlowNode {
  QString label;
  QString value;
  QColor color;
  QString route;
};

// "n / 7 已就位".
QString dashboardProgressText(const DashboardData& d);
bool businessLoopReady(const DashboardData& d);
QString connectorReviewText(const DashboardData& d);
// The review section is complete at 7 done, whatever the total.
bool reviewSectionComplete(int done);

std::vector<DeliveryReviewDomain> deliveryReviewDomains(const DashboardData& d);
// The usage card's quota checkpoints: met when the limit is 0 or used is
// below it.
std::vector<DeliveryReviewCheckpoint> quotaCheckpoints(const core::Json& usage, const core::Json& limits);
std::vector<DeliveryReviewChecklistItem> deliveryChecklistItems(const DashboardData& d);
std::vector<DeliveryCapabilityItem> deliveryCapabilityItems(const DashboardData& d);
std::vector<DeliveryStepData> deliverySteps(const DashboardData& d);
std::vector<DeliveryFlowNode> deliveryFlowNodes(const DashboardData& d);

// The entrance's opacity at the page's animation value t (0 to 1) for a
// section that starts at delay d: 0 before d, then an ease-out of the rest.
double fadeInOpacity(double t, double delay);

}  // namespace orbilune::app::screens
