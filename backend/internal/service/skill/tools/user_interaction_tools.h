#pragma once
// The built-in tools ask_user and notify_user: they reach the user through
// callbacks a host may give; without one, ask_user answers the default value
// at once and notify_user reports the message as sent.

#include <functional>
#include <string>

#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// (question, options "option_<position>" → text) -> the user's answer.
using AskCallback =
    std::function<platform::Result<std::string>(const std::string& question, const platform::Value::Map& options)>;
// (notify type, content, data: a map or null).
using NotifyCallback = std::function<platform::Result<void>(const std::string& notifyType, const std::string& content,
                                                            const platform::Value& data)>;

class AskUserTool final {
 public:
  AskUserTool() = default;
  explicit AskUserTool(AskCallback ask) : ask_(std::move(ask)) {}

  // params["question"] (text, required), options (list), default_value.
  // The callback is waited for and gets no context: the user takes as long
  // as they take.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  AskCallback ask_;
};

class NotifyUserTool final {
 public:
  // The answer's timestamp is clock's time; notify may be empty.
  NotifyUserTool(NotifyCallback notify, std::shared_ptr<const platform::WallClock> clock)
      : notify_(std::move(notify)), clock_(platform::requireClock(std::move(clock), "NotifyUserTool")) {}

  // params["content"] (text, required), notify_type (default "info"), data.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  NotifyCallback notify_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::skill::tools
