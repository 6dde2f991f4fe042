/*
 * Checks which connector an account gets and what submitting a job through it gives back, using
 * jobs and accounts built in memory. One test goes through ConnectorForAccount for several publish
 * modes; the others call ManualPackageConnector directly, so the approval check and the package
 * hand-over are tested apart from the choice of connector.
 */
#include "internal/service/social/platform_connector.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::service::social {
namespace {

model::PublishJob jobWith(std::string review, std::string package = "the package") {
  model::PublishJob job;
  job.ID = "job-1";
  job.ReviewStatus = std::move(review);
  job.ManualPackage = std::move(package);
  // Set to a non-empty value so that the approved-job test can tell an id copied from the job from
  // one left empty.
  job.ExternalPublishID = "stored-id";
  return job;
}

model::PlatformAccount accountWith(std::string mode) {
  model::PlatformAccount account;
  account.PublishMode = std::move(mode);
  return account;
}

TEST(ManualPackageConnector, AnApprovedJobNeedsAManualPostWhateverTheAccountsMode) {
  // The padded and the empty mode are none of the named ones, yet must reach the same connector.
  for (const char* mode : {"manual_package", "share_confirm", "official_api_after_review", " share_confirm ", ""}) {
    const auto account = accountWith(mode);
    auto got = ConnectorForAccount(account).SubmitAfterApproval(account, jobWith("approved"));
    ASSERT_TRUE(got) << mode;
    EXPECT_EQ(got->Status, "needs_manual") << mode;
    EXPECT_EQ(got->ManualPackage, "the package") << mode;
    EXPECT_EQ(got->Message, kManualPackageMessage) << mode;
    // The job's stored post id is never handed back as the platform's.
    EXPECT_EQ(got->ExternalPublishID, "") << mode;
  }
}

TEST(ManualPackageConnector, AnEmptyPackageStaysEmpty) {
  auto got = ManualPackageConnector{}.SubmitAfterApproval({}, jobWith("approved", ""));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Status, "needs_manual");
  EXPECT_EQ(got->ManualPackage, "");
}

TEST(ManualPackageConnector, OnlyTheExactApprovalPasses) {
  for (const char* review : {"Approved", " approved", "approved ", "pending_review", "changes_requested", ""}) {
    auto got = ManualPackageConnector{}.SubmitAfterApproval(accountWith("manual_package"), jobWith(review));
    // An unexpected success has to stop the test here, since got.error() below has a meaning only
    // for a failure.
    ASSERT_FALSE(got) << review;
    EXPECT_TRUE(platform::is(got.error(), ErrPublishJobNotApproved())) << review;
    EXPECT_EQ(got.error().message(), "publish job must be approved before submit");
  }
}

}  // namespace
}  // namespace orbilune::service::social
