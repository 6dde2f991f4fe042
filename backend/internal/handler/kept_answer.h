#pragma once
// A list answer's body kept between requests while the database stays as
// it was: it is read again after a commit, by this process or another.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::handler {

// The database's change counter (orm::Db::changeCounter): equal readings
// mean nothing was committed between them; empty when the file cannot tell.
using DataVersion = std::function<platform::Result<std::optional<uint32_t>>(const platform::Context&)>;

class KeptAnswer {
 public:
  // Without a version every get builds.
  explicit KeptAnswer(DataVersion version) : version_(std::move(version)) {}

  // The kept body when nothing was committed since it was built; else
  // build()'s, kept when nothing was committed while it ran. Failures are
  // never kept, and a version that cannot be read keeps nothing.
  platform::Result<std::string> get(const platform::Context& ctx,
                                    const std::function<platform::Result<std::string>()>& build) const;

 private:
  DataVersion version_;
  mutable std::mutex mu_;
  mutable uint32_t at_ = 0;
  mutable std::shared_ptr<const std::string> body_;  // null until one is kept
};

}  // namespace orbilune::handler
