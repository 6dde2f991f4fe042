#pragma once
// The structured error of the API: a code, a message and optional details.
// It travels as the payload of a platform::Error, so any layer can wrap it
// and the reply code finds it with platform::as<APIError>() anywhere in the
// chain, then answers with HTTPStatus() and the JSON object.

#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::errors {

// Codes are upper-case words joined by underscores; any text may be one.
using ErrorCode = std::string;

inline constexpr std::string_view kInvalidRequest = "INVALID_REQUEST";
inline constexpr std::string_view kNameRequired = "NAME_REQUIRED";
inline constexpr std::string_view kNameTooLong = "NAME_TOO_LONG";
inline constexpr std::string_view kInvalidType = "INVALID_TYPE";
inline constexpr std::string_view kValidationFailed = "VALIDATION_FAILED";
inline constexpr std::string_view kUnauthorized = "UNAUTHORIZED";
inline constexpr std::string_view kForbidden = "FORBIDDEN";
inline constexpr std::string_view kNotFound = "NOT_FOUND";
inline constexpr std::string_view kTaskNotFound = "TASK_NOT_FOUND";
inline constexpr std::string_view kSkillNotFound = "SKILL_NOT_FOUND";
inline constexpr std::string_view kWorkflowNotFound = "WORKFLOW_NOT_FOUND";
inline constexpr std::string_view kInstanceNotFound = "INSTANCE_NOT_FOUND";
inline constexpr std::string_view kNodeNotFound = "NODE_NOT_FOUND";
inline constexpr std::string_view kEdgeNotFound = "EDGE_NOT_FOUND";
inline constexpr std::string_view kConflict = "CONFLICT";
inline constexpr std::string_view kWorkflowNotActive = "WORKFLOW_NOT_ACTIVE";
inline constexpr std::string_view kInstanceNotPaused = "INSTANCE_NOT_PAUSED";
inline constexpr std::string_view kInternalError = "INTERNAL_ERROR";
inline constexpr std::string_view kTaskClaimFailed = "TASK_CLAIM_FAILED";
inline constexpr std::string_view kNoAgentAvailable = "NO_AGENT_AVAILABLE";
inline constexpr std::string_view kSkillExecutionFailed = "SKILL_EXECUTION_FAILED";
inline constexpr std::string_view kSkillSystemUnavailable = "SKILL_SYSTEM_UNAVAILABLE";
inline constexpr std::string_view kServiceUnavailable = "SERVICE_UNAVAILABLE";

// The status of a code, compared whole and case-sensitively; 500 for any
// text that is not one of the codes above.
int statusOfCode(std::string_view code);

struct APIError {
  ErrorCode Code;
  std::string Message;
  std::string Details;  // left out of the JSON when empty

  // "[CODE] message: details", or "[CODE] message" without details.
  std::string Error() const;
  int HTTPStatus() const { return statusOfCode(Code); }
  // {"code":…,"message":…} with "details" only when it is not empty.
  std::string json() const;
};

// An error whose text is api.Error() and whose payload is api.
platform::Error toError(APIError api);
// The same, keeping cause in the chain.
platform::Error toError(APIError api, platform::Error cause);

platform::Error NewAPIError(std::string_view code, std::string message);
platform::Error NewAPIErrorWithDetails(std::string_view code, std::string message, std::string details);

// NAME_REQUIRED "name is required".
platform::Error ErrNameRequired();
// NAME_TOO_LONG "name must be %d characters or less".
platform::Error ErrNameTooLong(std::int64_t maxLength);
// VALIDATION_FAILED "validation failed for %s" with details.
platform::Error ErrValidationFailed(std::string_view field, std::string details);
// WORKFLOW_NOT_FOUND "workflow not found", details the id.
platform::Error ErrWorkflowNotFound(std::string workflowID);

}  // namespace orbilune::errors
