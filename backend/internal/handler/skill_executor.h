#pragma once
// The HTTP executor: POST {"skill_id", "action", "params"} runs one skill
// action and answers {"data": result} or 500 {"error": text}. Built as a
// plain handler; the route table mounts it nowhere.

#include <memory>

#include "pkg/platform/http/router.h"

namespace orbilune::service::skill {
class SkillSystem;
}  // namespace orbilune::service::skill

namespace orbilune::handler {

platform::http::Handler SkillExecutorHTTPHandler(std::shared_ptr<service::skill::SkillSystem> skillSystem);

}  // namespace orbilune::handler
