#pragma once
// What the server takes from the operating system, in one bundle that main
// makes once and hands down: the clocks, the temporary and working
// directories, the environment variables as they were at start and the
// outside endpoints read from them. Code below main reads these through
// the Env it was given, so a test hands in a FakeEnv instead.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/clock.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/error.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::platform {

using EnvVariables = std::map<std::string, std::string, std::less<>>;

class Env {
 public:
  virtual ~Env() = default;

  virtual std::shared_ptr<const WallClock> wall() const = 0;
  virtual std::shared_ptr<const SteadyClock> steady() const = 0;
  // The system's temporary directory; "/tmp" when it cannot be told.
  virtual std::filesystem::path tempDir() const = 0;
  // The working directory; fails ("getwd: ...") when it cannot be read.
  virtual Result<std::filesystem::path> workingDir() const = 0;
  // An environment variable as it was at start; none when it was not set.
  virtual std::optional<std::string> lookup(std::string_view name) const = 0;
  // Every variable as it was at start.
  virtual const EnvVariables& variables() const = 0;
  // The outside endpoints, from the same variables.
  virtual const Endpoints& endpoints() const = 0;

  // lookup's value, "" when it was not set.
  std::string variable(std::string_view name) const { return lookup(name).value_or(std::string()); }
};

// The process's own. Its variables are copied on the first call, which
// main makes before anything else runs; later changes to the process's
// environment are not seen, and main then clears the secrets' values from
// the process's own block (wipeEnvironmentValues in environment.h).
std::shared_ptr<const Env> processEnv();
// The process's table: processEnv()'s, from the environment as it was at
// start (main reads it before anything else can).
const Endpoints& processEndpoints();
// Copies the variables again, for tests that set one for code that reads
// processEnv(); what already holds the old Env keeps it.
void rereadProcessEnv();

// env itself; throws std::invalid_argument ("<owner> needs an Env") when it
// is null, so a part wired without one fails when it is built.
std::shared_ptr<const Env> requireEnv(std::shared_ptr<const Env> env, std::string_view owner);

// An Env of fixed parts for tests: fake clocks unless others are given, no
// variables, the default endpoints.
class FakeEnv final : public Env {
 public:
  FakeEnv();

  std::shared_ptr<const WallClock> wall() const override { return wall_; }
  std::shared_ptr<const SteadyClock> steady() const override { return steady_; }
  std::filesystem::path tempDir() const override { return tempDir_; }
  Result<std::filesystem::path> workingDir() const override { return workingDir_; }
  std::optional<std::string> lookup(std::string_view name) const override;
  const EnvVariables& variables() const override { return variables_; }
  const Endpoints& endpoints() const override { return endpoints_; }

  // The fakes behind wall() and steady() while no other clock is set.
  const std::shared_ptr<FakeClock>& fakeWall() const { return fakeWall_; }
  const std::shared_ptr<FakeSteadyClock>& fakeSteady() const { return fakeSteady_; }

  FakeEnv& setWall(std::shared_ptr<const WallClock> c);
  FakeEnv& setSteady(std::shared_ptr<const SteadyClock> c);
  FakeEnv& setTempDir(std::filesystem::path dir);
  FakeEnv& setWorkingDir(std::filesystem::path dir);
  // Also rebuilds the endpoints from the new variables.
  FakeEnv& setVariables(EnvVariables vars);
  FakeEnv& setEndpoints(Endpoints e);

 private:
  std::shared_ptr<FakeClock> fakeWall_;
  std::shared_ptr<FakeSteadyClock> fakeSteady_;
  std::shared_ptr<const WallClock> wall_;
  std::shared_ptr<const SteadyClock> steady_;
  std::filesystem::path tempDir_ = "/tmp";
  std::filesystem::path workingDir_ = "/";
  EnvVariables variables_;
  Endpoints endpoints_;
};

}  // namespace orbilune::platform
