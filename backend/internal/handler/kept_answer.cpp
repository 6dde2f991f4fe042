#include "internal/handler/kept_answer.h"

namespace orbilune::handler {

platform::Result<std::string> KeptAnswer::get(const platform::Context& ctx,
                                              const std::function<platform::Result<std::string>()>& build) const {
  if (!version_) return build();
  const auto before = version_(ctx);
  if (!before || !before->has_value()) return build();
  {
    std::lock_guard lk(mu_);
    if (body_ && at_ == **before) return *body_;
  }
  auto body = build();
  if (!body) return body;
  // A commit while the rows were read may or may not show in them.
  if (const auto after = version_(ctx); after && *after == *before) {
    auto kept = std::make_shared<const std::string>(*body);
    std::lock_guard lk(mu_);
    at_ = **before;
    body_ = std::move(kept);
  }
  return body;
}

}  // namespace orbilune::handler
