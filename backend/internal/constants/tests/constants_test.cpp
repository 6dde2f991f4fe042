/*
 * Runs one parameterised check over listed roles and near misses, comparing the returned skills in
 * order.
 */
#include "internal/constants/constants.h"

#include <gtest/gtest.h>

namespace orbilune::constants {
namespace {

using Strings = std::vector<std::string>;

struct RoleCase {
  std::string role;
  Strings want;
};

class GetAgentCapabilitiesOf : public ::testing::TestWithParam<RoleCase> {};

TEST_P(GetAgentCapabilitiesOf, ListedRoleElseTheDefaultPair) {
  EXPECT_EQ(GetAgentCapabilities(GetParam().role), GetParam().want) << GetParam().role;
}

// Both the listed skills of six roles and the fallback for an unlisted one.
const Strings kPair = {"code_executor", "file_reader"};
const Strings kShell = {"code_executor", "shell_command"};

// "Coordinator" shows that case matters: lowered it would match a listed role and give an empty
// list, but as written it gets the fallback pair. The empty role is unlisted too.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetAgentCapabilitiesOf,
    ::testing::Values(RoleCase{"backend", kPair}, RoleCase{"backend-dev", kPair}, RoleCase{"frontend", kPair},
                      RoleCase{"frontend-dev", kPair}, RoleCase{"designer", kPair}, RoleCase{"reviewer", kPair},
                      RoleCase{"document", {"file_reader"}}, RoleCase{"qa", kShell}, RoleCase{"tester", kShell},
                      // Listed with no skills, which is not the same as unlisted.
                      RoleCase{"coordinator", {}}, RoleCase{"architect", {}},
                      RoleCase{"Backend", kPair}, RoleCase{"Coordinator", kPair}, RoleCase{"manager", kPair},
                      RoleCase{"", kPair}));

}  // namespace
}  // namespace orbilune::constants
