#pragma once
// A throw-away configuration directory for one run of the real server:
// <t>/cfg holds the binary (so it is the executable's directory) and
// config.yaml; <t>/migrations is where the server looks for migrations.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orbilune::testing {

// A loopback port that was free a moment ago (bound to port 0, then released).
uint16_t freeLoopbackPort();

// config.yaml text: extraYaml with server.host 127.0.0.1 and server.port
// added to its top-level "server:" block (or a new one) unless it sets them.
std::string serverConfigYaml(uint16_t port, std::string_view extraYaml);

class TempServerDir {
 public:
  explicit TempServerDir(std::string extraYaml = "");
  // Removes the directory; with ORBILUNE_KEEP_TEST_DIRS set it is kept when
  // the current test failed.
  ~TempServerDir();
  TempServerDir(const TempServerDir&) = delete;
  TempServerDir& operator=(const TempServerDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path cfgDir() const { return root_ / "cfg"; }
  std::filesystem::path binary() const { return cfgDir() / "orbilune-server"; }
  std::filesystem::path configPath() const { return cfgDir() / "config.yaml"; }
  std::filesystem::path xdgDir() const { return root_ / "xdg"; }

  uint16_t port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Rewrites config.yaml from extraYaml and the current port.
  void setConfigYaml(std::string extraYaml);
  // config.yaml exactly as given; the harness then leaves port and host alone.
  void writeRawConfig(std::string_view text);
  void removeConfig();
  bool ownsPort() const { return !raw_; }
  // Another free port, written into config.yaml (not for raw configs).
  void pickNewPort();

  std::filesystem::path makeLogsDir();
  // <cfg>/configs/<name>
  std::filesystem::path writeConfigsFile(std::string_view name, std::string_view yaml);
  // Copies the source tree's migrations to <t>/migrations.
  std::filesystem::path installMigrations();
  // A hard link (or copy) of the server binary at <t>/<relativeDir>/orbilune-server.
  std::filesystem::path installBinary(const std::filesystem::path& relativeDir);
  // Writes content at <t>/<relative>, creating directories.
  std::filesystem::path writeFile(const std::filesystem::path& relative, std::string_view content);

 private:
  std::filesystem::path root_;
  uint16_t port_ = 0;
  std::string extraYaml_;
  bool raw_ = false;
};

}  // namespace orbilune::testing
