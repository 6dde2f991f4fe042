/*
 * Builds API errors and derives their text, HTTP status and JSON body from one record. Each
 * constructor ends in a toError overload, which renders the text and then moves the record in as
 * the typed payload. The status is not stored: statusOfCode looks it up from the code on each
 * call.
 */
#include "internal/errors/api_error.h"

#include <array>
#include <utility>

#include "pkg/platform/json_escape.h"

namespace orbilune::errors {
namespace {

struct CodeStatus {
  std::string_view code;
  int status;
};

// The row count is written out, so it must change together with the rows: too many rows do not
// compile, while too few leave value-initialised ones with an empty code and status 0, which an
// empty code would then match.
constexpr std::array<CodeStatus, 23> kStatusOfCode = {{
    {kInvalidRequest, 400},
    {kNameRequired, 400},
    {kNameTooLong, 400},
    {kInvalidType, 400},
    {kValidationFailed, 400},
    {kUnauthorized, 401},
    {kForbidden, 403},
    {kNotFound, 404},
    {kTaskNotFound, 404},
    {kSkillNotFound, 404},
    {kWorkflowNotFound, 404},
    {kInstanceNotFound, 404},
    {kNodeNotFound, 404},
    {kEdgeNotFound, 404},
    {kConflict, 409},
    {kWorkflowNotActive, 422},
    {kInstanceNotPaused, 422},
    {kInternalError, 500},
    {kTaskClaimFailed, 500},
    {kNoAgentAvailable, 500},  // deliberately 500, not 503
    {kSkillExecutionFailed, 500},
    {kSkillSystemUnavailable, 500},  // deliberately 500, not 503
    {kServiceUnavailable, 503},
}};

void appendField(std::string& out, std::string_view key, std::string_view value) {
  platform::appendJsonString(out, key);
  out += ':';
  platform::appendJsonString(out, value, platform::JsonEscape::GoEncoder);
}

}  // namespace

int statusOfCode(std::string_view code) {
  for (const auto& [known, status] : kStatusOfCode) {
    if (known == code) return status;
  }
  return 500;
}

std::string APIError::Error() const {
  std::string text = "[" + Code + "] " + Message;
  if (!Details.empty()) text += ": " + Details;
  return text;
}

std::string APIError::json() const {
  std::string out = "{";
  appendField(out, "code", Code);
  out += ',';
  appendField(out, "message", Message);
  if (!Details.empty()) {
    out += ',';
    appendField(out, "details", Details);
  }
  out += '}';
  return out;
}

platform::Error toError(APIError api) {
  // Rendered in its own statement because the next one moves api away; argument evaluation order
  // is unspecified, so both in one call could read an emptied record.
  std::string text = api.Error();
  return platform::Error::typed(std::move(api), std::move(text));
}

platform::Error toError(APIError api, platform::Error cause) {
  std::string text = api.Error();
  return platform::Error::typed(std::move(api), std::move(text), std::move(cause));
}

platform::Error NewAPIError(std::string_view code, std::string message) {
  return toError(APIError{ErrorCode(code), std::move(message), {}});
}

platform::Error NewAPIErrorWithDetails(std::string_view code, std::string message, std::string details) {
  return toError(APIError{ErrorCode(code), std::move(message), std::move(details)});
}

platform::Error ErrNameRequired() { return NewAPIError(kNameRequired, "name is required"); }

platform::Error ErrNameTooLong(std::int64_t maxLength) {
  return NewAPIError(kNameTooLong, "name must be " + std::to_string(maxLength) + " characters or less");
}

platform::Error ErrValidationFailed(std::string_view field, std::string details) {
  return NewAPIErrorWithDetails(kValidationFailed, "validation failed for " + std::string(field),
                                std::move(details));
}

platform::Error ErrWorkflowNotFound(std::string workflowID) {
  return NewAPIErrorWithDetails(kWorkflowNotFound, "workflow not found", std::move(workflowID));
}

}  // namespace orbilune::errors
