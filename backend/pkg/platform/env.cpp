/*
 * Supplies the process-wide Env and the one for tests. ProcessEnv copies the environment block
 * once when built and derives its endpoints from that copy, while directories are asked of the
 * system on each call. processEnv() reads the current instance from an atomic slot, and
 * rereadProcessEnv swaps in a new one and keeps the old one alive. FakeEnv answers from fields
 * that its chainable setters replace.
 */
#include "pkg/platform/env.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <system_error>

#ifndef _WIN32
extern char** environ;
#endif

namespace orbilune::platform {
namespace {

EnvVariables copyEnvironment() {
  EnvVariables out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Only the first "=" splits, so "A=b=c" gives the name A and the value "b=c". An entry without
    // one has no name to file it under and is skipped.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    // The first entry of a name wins, as getenv finds it.
    out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

class ProcessEnv final : public Env {
 public:
  ProcessEnv()
      : variables_(copyEnvironment()), endpoints_(Endpoints::fromLookup([this](std::string_view name) {
          return lookup(name);
        })) {}

  std::shared_ptr<const WallClock> wall() const override { return systemClock(); }
  std::shared_ptr<const SteadyClock> steady() const override { return steadyClock(); }

  // Asked of the system each time, as the directories may be changed or
  // removed while the server runs.
  std::filesystem::path tempDir() const override {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec || dir.empty() ? std::filesystem::path("/tmp") : dir;
  }
  Result<std::filesystem::path> workingDir() const override {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return fail(Error("getwd: " + ec.message()));
    return cwd;
  }

  std::optional<std::string> lookup(std::string_view name) const override {
    const auto it = variables_.find(name);
    if (it == variables_.end()) return std::nullopt;
    return it->second;
  }
  const EnvVariables& variables() const override { return variables_; }
  const Endpoints& endpoints() const override { return endpoints_; }

 private:
  // Must stay declared before endpoints_: members are initialised in declaration order, and the
  // constructor's lambda searches this map while endpoints_ is being built.
  const EnvVariables variables_;
  const Endpoints endpoints_;
};

}  // namespace

namespace {
// Built on first use, so the environment is copied then. The atomic shared_ptr lets a reader take
// the current Env while another thread swaps it.
std::atomic<std::shared_ptr<const Env>>& processEnvSlot() {
  static std::atomic<std::shared_ptr<const Env>> env{std::make_shared<ProcessEnv>()};
  return env;
}
}  // namespace

std::shared_ptr<const Env> processEnv() { return processEnvSlot().load(); }

const Endpoints& processEndpoints() { return processEnv()->endpoints(); }

void rereadProcessEnv() {
  // The old one stays alive: processEndpoints() hands out references into it.
  static std::mutex mu;
  static std::vector<std::shared_ptr<const Env>> retired;
  // The local keeps the replaced Env alive between the swap and the push_back; the mutex guards
  // only the list.
  auto old = processEnvSlot().exchange(std::make_shared<ProcessEnv>());
  const std::lock_guard lock(mu);
  retired.push_back(std::move(old));
}

std::shared_ptr<const Env> requireEnv(std::shared_ptr<const Env> env, std::string_view owner) {
  if (!env) throw std::invalid_argument(std::string(owner) + " needs an Env");
  return env;
}

// wall_ and steady_ start as the same objects as the fakes, so changes made through fakeWall()
// show in wall() until setWall replaces it.
FakeEnv::FakeEnv()
    : fakeWall_(std::make_shared<FakeClock>()),
      fakeSteady_(std::make_shared<FakeSteadyClock>()),
      wall_(fakeWall_),
      steady_(fakeSteady_),
      endpoints_(Endpoints::defaults()) {}

std::optional<std::string> FakeEnv::lookup(std::string_view name) const {
  const auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

FakeEnv& FakeEnv::setWall(std::shared_ptr<const WallClock> c) {
  wall_ = std::move(c);
  return *this;
}

FakeEnv& FakeEnv::setSteady(std::shared_ptr<const SteadyClock> c) {
  steady_ = std::move(c);
  return *this;
}

FakeEnv& FakeEnv::setTempDir(std::filesystem::path dir) {
  tempDir_ = std::move(dir);
  return *this;
}

FakeEnv& FakeEnv::setWorkingDir(std::filesystem::path dir) {
  workingDir_ = std::move(dir);
  return *this;
}

// Rebuilding discards endpoints given earlier to setEndpoints, so call that one after this. The
// variables are assigned first because lookup reads them.
FakeEnv& FakeEnv::setVariables(EnvVariables vars) {
  variables_ = std::move(vars);
  endpoints_ = Endpoints::fromLookup([this](std::string_view name) { return lookup(name); });
  return *this;
}

FakeEnv& FakeEnv::setEndpoints(Endpoints e) {
  endpoints_ = std::move(e);
  return *this;
}

}  // namespace orbilune::platform
