/*
 * Two tool calls that check their one required text, hand the request to a host callback if there
 * is one, and pack the outcome into a map. A missing or empty required text ends the call with a
 * failed result. A failing callback does not: its message becomes the "error" entry of a
 * successful answer, so a caller has to look inside the map.
 */
#include "internal/service/skill/tools/user_interaction_tools.h"

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/format.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill::tools {

namespace {

// The message goes out twice, as the result map's "error" entry and as the error's own text; it is
// moved only in its last use.
platform::Result<platform::Value> missing(std::string message) {
  platform::Value answer = platform::Value::map();
  answer.set("error", message);
  return platform::fail(errorWithResult(std::move(answer), std::move(message)));
}

std::string nowText(const platform::WallClock& clock) { return platform::rfc3339Local(clock.now()); }

}  // namespace

platform::Result<platform::Value> AskUserTool::Execute(const platform::Context& /*ctx*/,
                                                      const platform::Value::Map& params) const {
  const std::string question = textParam(params, "question");
  if (question.empty()) return missing("缺少question参数");

  platform::Value::Map options;
  if (const platform::Value::List* list = listParam(params, "options")) {
    // Keys follow the list position, not a running count: ["a", 5, "b"] gives option_0 and
    // option_2.
    for (size_t i = 0; i < list->size(); ++i) {
      // A non-text entry is skipped and its position stays unused.
      if (const std::string* text = (*list)[i].getString()) options[platform::sprintf("option_%d", i)] = *text;
    }
  }
  const std::string defaultValue = textParam(params, "default_value");

  platform::Value answer = platform::Value::map();
  // The confirmed key tells the outcomes apart: true for a real reply, false without a callback,
  // absent when the callback failed.
  if (!ask_) {
    answer.set("user_input", defaultValue);
    answer.set("timeout", false);
    answer.set("confirmed", false);
    return answer;
  }
  const auto reply = ask_(question, options);
  if (reply) {
    answer.set("user_input", *reply);
    answer.set("confirmed", true);
  } else {
    answer.set("user_input", defaultValue);
    answer.set("timeout", false);
    answer.set("error", reply.error().message());
  }
  return answer;
}

platform::Result<platform::Value> NotifyUserTool::Execute(const platform::Context& /*ctx*/,
                                                         const platform::Value::Map& params) const {
  const std::string content = textParam(params, "content");
  if (content.empty()) return missing("缺少content参数");
  const std::string notifyType = textParam(params, "notify_type", "info");
  const platform::Value* data = param(params, "data");
  // Data of another kind than a map reaches the callback as null instead of failing the call.
  const platform::Value dataOrNull = data != nullptr && data->asMap() != nullptr ? *data : platform::Value();

  platform::Value answer = platform::Value::map();
  if (notify_) {
    if (auto sent = notify_(notifyType, content, dataOrNull); !sent) {
      answer.set("sent", false);
      answer.set("timestamp", nowText(*clock_));
      answer.set("error", sent.error().message());
      return answer;
    }
  }
  answer.set("sent", true);
  answer.set("timestamp", nowText(*clock_));
  return answer;
}

}  // namespace orbilune::service::skill::tools
