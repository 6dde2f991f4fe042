#include "internal/service/social/platform_connector.h"

#include <utility>

#include "internal/errors/refusal.h"

namespace orbilune::service::social {

const platform::Error& ErrPublishJobNotApproved() {
  static const platform::Error err = errors::badInput("publish job must be approved before submit");
  return err;
}

platform::Result<PublishResult> ManualPackageConnector::SubmitAfterApproval(model::PlatformAccount /*account*/,
                                                                            model::PublishJob job) const {
  // Exact on purpose: "Approved" or " approved" is no approval.
  if (job.ReviewStatus != "approved") return platform::fail(ErrPublishJobNotApproved());
  return PublishResult{.Status = "needs_manual",
                       .ExternalPublishID = {},
                       .ManualPackage = std::move(job.ManualPackage),
                       .Message = std::string(kManualPackageMessage)};
}

const PlatformConnector& ConnectorForAccount(const model::PlatformAccount& /*account*/) {
  // "share_confirm", "official_api_after_review", "manual_package" and any
  // other mode: no platform API is connected yet, so all publish by hand.
  static const ManualPackageConnector manual;
  return manual;
}

}  // namespace orbilune::service::social
