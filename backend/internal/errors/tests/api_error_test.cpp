/*
 * Checks the status lookup, the text and JSON forms, the constructors, and finding an APIError
 * inside wrapped errors. The status and constructor checks are parameterised tables; the others
 * are single tests with literal expected strings.
 */
#include "internal/errors/api_error.h"

#include <gtest/gtest.h>

#include "pkg/platform/format.h"

namespace orbilune::errors {
namespace {

struct StatusCase {
  std::string code;
  int status;
};

class HTTPStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HTTPStatus, ComesFromTheWholeCode) {
  // The extra parentheses are needed: the preprocessor would otherwise split the braced
  // initialiser at its commas into further macro arguments.
  EXPECT_EQ((APIError{GetParam().code, "m", ""}.HTTPStatus()), GetParam().status) << GetParam().code;
}

// The codes are spelled out instead of taken from the constants, so a changed constant value fails
// here too. All 23 table rows are covered. The last case has an explicit length of 10 to keep its
// trailing NUL; a comparison that stopped at the NUL would wrongly give 404.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPStatus,
    ::testing::Values(StatusCase{"INVALID_REQUEST", 400}, StatusCase{"NAME_REQUIRED", 400},
                      StatusCase{"NAME_TOO_LONG", 400}, StatusCase{"INVALID_TYPE", 400},
                      StatusCase{"VALIDATION_FAILED", 400}, StatusCase{"UNAUTHORIZED", 401},
                      StatusCase{"FORBIDDEN", 403}, StatusCase{"NOT_FOUND", 404}, StatusCase{"TASK_NOT_FOUND", 404},
                      StatusCase{"SKILL_NOT_FOUND", 404}, StatusCase{"WORKFLOW_NOT_FOUND", 404},
                      StatusCase{"INSTANCE_NOT_FOUND", 404}, StatusCase{"NODE_NOT_FOUND", 404},
                      StatusCase{"EDGE_NOT_FOUND", 404}, StatusCase{"CONFLICT", 409},
                      StatusCase{"WORKFLOW_NOT_ACTIVE", 422}, StatusCase{"INSTANCE_NOT_PAUSED", 422},
                      StatusCase{"INTERNAL_ERROR", 500}, StatusCase{"TASK_CLAIM_FAILED", 500},
                      StatusCase{"NO_AGENT_AVAILABLE", 500}, StatusCase{"SKILL_EXECUTION_FAILED", 500},
                      StatusCase{"SKILL_SYSTEM_UNAVAILABLE", 500}, StatusCase{"SERVICE_UNAVAILABLE", 503},
                      // Anything else, however close, is 500.
                      StatusCase{"not_found", 500}, StatusCase{"Not_Found", 500}, StatusCase{"", 500},
                      StatusCase{"NOT_FOUND ", 500}, StatusCase{"NOT_FOUNDX", 500}, StatusCase{"CONFLIC", 500},
                      StatusCase{std::string("NOT_FOUND\0", 10), 500}));

TEST(APIErrorText, DetailsFollowAColonOnlyWhenPresent) {
  EXPECT_EQ((APIError{"WORKFLOW_NOT_FOUND", "workflow not found", "wf-1"}.Error()),
            "[WORKFLOW_NOT_FOUND] workflow not found: wf-1");
  EXPECT_EQ((APIError{"WORKFLOW_NOT_FOUND", "workflow not found", ""}.Error()),
            "[WORKFLOW_NOT_FOUND] workflow not found");
  // Any text is accepted as a code, and an empty message still leaves the space after the bracket.
  EXPECT_EQ((APIError{"odd code", "", ""}.Error()), "[odd code] ");
}

TEST(APIErrorJson, DetailsKeyOnlyWhenNotEmpty) {
  EXPECT_EQ((APIError{"NOT_FOUND", "gone", ""}.json()), R"({"code":"NOT_FOUND","message":"gone"})");
  EXPECT_EQ((APIError{"VALIDATION_FAILED", "bad \"x\" <y>", "edge e-1"}.json()),
            R"({"code":"VALIDATION_FAILED","message":"bad \"x\" \u003cy\u003e","details":"edge e-1"})");
}

struct MadeCase {
  // Also used as the suffix of the generated test name, so it must be unique within the suite and
  // made of letters, digits or underscores.
  const char* name;
  platform::Error made;
  APIError want;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MadeCase. Failures then show the case's name instead of a dump of the object's bytes.
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class Constructors : public ::testing::TestWithParam<MadeCase> {};

TEST_P(Constructors, CarryTheirFieldsAndText) {
  const APIError* got = platform::as<APIError>(GetParam().made);
  // Stops the test on a missing payload, before the lines below dereference the pointer.
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Code, GetParam().want.Code);
  EXPECT_EQ(got->Message, GetParam().want.Message);
  EXPECT_EQ(got->Details, GetParam().want.Details);
  // The expected message is rendered from the wanted fields, which ties the error's text to its
  // payload. The format itself is pinned with literals in APIErrorText.
  EXPECT_EQ(GetParam().made.message(), GetParam().want.Error());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Constructors,
    ::testing::Values(
        MadeCase{"New", NewAPIError(kConflict, "already there"), {"CONFLICT", "already there", ""}},
        MadeCase{"WithDetails", NewAPIErrorWithDetails(kNodeNotFound, "node not found", "n-7"),
                 {"NODE_NOT_FOUND", "node not found", "n-7"}},
        MadeCase{"NameRequired", ErrNameRequired(), {"NAME_REQUIRED", "name is required", ""}},
        MadeCase{"NameTooLong", ErrNameTooLong(200), {"NAME_TOO_LONG", "name must be 200 characters or less", ""}},
        MadeCase{"ValidationFailed", ErrValidationFailed("edges", "edge e-1 has no target"),
                 {"VALIDATION_FAILED", "validation failed for edges", "edge e-1 has no target"}},
        MadeCase{"WorkflowNotFound", ErrWorkflowNotFound("wf-1"), {"WORKFLOW_NOT_FOUND", "workflow not found", "wf-1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Wraps one error in two ways, by %w in errorf and by passing the cause to the constructor, and
// expects the payload to be found through both layers. Each layer puts its own context in front of
// the text, so the innermost text ends the message.
TEST(APIErrorChain, FoundUnderLayersOfContext) {
  const platform::Error inner = ErrWorkflowNotFound("wf-9");
  const platform::Error once = platform::errorf("start instance %s: %w", "i-1", inner);
  const platform::Error twice = platform::Error("workflow handler: " + once.message(), once);
  const APIError* found = platform::as<APIError>(twice);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->HTTPStatus(), 404);
  EXPECT_EQ(found->Details, "wf-9");
  EXPECT_EQ(twice.message(), "workflow handler: start instance i-1: [WORKFLOW_NOT_FOUND] workflow not found: wf-9");

  // Under %v only the text is kept, so nothing is found.
  EXPECT_EQ(platform::as<APIError>(platform::errorf("lost: %v", inner)), nullptr);
  // A typed error may keep its own cause.
  const platform::Error withCause = toError(APIError{"INTERNAL_ERROR", "save failed", ""}, platform::Error("disk full"));
  // An assertion that ends the test, because the next line dereferences the cause.
  ASSERT_TRUE(withCause.cause());
  EXPECT_EQ(withCause.cause()->message(), "disk full");
  EXPECT_EQ(platform::as<APIError>(withCause)->Code, "INTERNAL_ERROR");
}

}  // namespace
}  // namespace orbilune::errors
