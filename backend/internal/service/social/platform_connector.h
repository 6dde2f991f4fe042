#pragma once
// The connector a publish job is handed to once approved, chosen per
// platform account. There is one: the manual package connector, which never
// talks to a platform but hands the job's manual publish package back for a
// person to post by hand.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::social {

// What a submission gives: the publish status the job should take, the
// platform's post id when the connector knows it, the package to post and an
// instruction for the user.
struct PublishResult {
  std::string Status;
  std::string ExternalPublishID;
  std::string ManualPackage;
  std::string Message;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = PublishResult;
    return std::tuple{json::field("status", &R::Status), json::field("external_publish_id", &R::ExternalPublishID),
                      json::field("manual_package", &R::ManualPackage), json::field("message", &R::Message)};
  }
};

// The job's review status is not exactly "approved".
const platform::Error& ErrPublishJobNotApproved();

// The instruction an approved job's manual package comes with.
inline constexpr std::string_view kManualPackageMessage =
    "已生成发布包。请用户在平台发布页确认发布，完成后回到 OrbiLune 标记已发布并录入数据。";

class PlatformConnector {
 public:
  virtual ~PlatformConnector() = default;
  // The result for an approved job, or ErrPublishJobNotApproved. Stores
  // nothing and calls nothing outside.
  virtual platform::Result<PublishResult> SubmitAfterApproval(model::PlatformAccount account,
                                                              model::PublishJob job) const = 0;
};

// Hands the job's package back as "needs_manual"; the account plays no part.
class ManualPackageConnector final : public PlatformConnector {
 public:
  platform::Result<PublishResult> SubmitAfterApproval(model::PlatformAccount account,
                                                      model::PublishJob job) const override;
};

// The connector of the account's publish mode (trimmed). Every mode, the
// review-then-API and share-confirm ones included, gets the manual package
// connector while no platform is connected.
const PlatformConnector& ConnectorForAccount(const model::PlatformAccount& account);

}  // namespace orbilune::service::social
