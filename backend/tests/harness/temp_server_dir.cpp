/*
 * Builds the directory tree a real server runs from and keeps its config.yaml in step with a
 * chosen loopback port. The constructor makes the root, installs the binary, picks a port and
 * writes the config, in which serverConfigYaml() merges host and port into the test's own YAML.
 * raw_ records who controls the config: while it is set, pickNewPort() changes nothing. Failures
 * in the setup helpers throw, whereas the destructor ignores them.
 */
#include "tests/harness/temp_server_dir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orbilune::testing {

namespace fs = std::filesystem;

uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads the choice back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind to a free port failed");
  }
  ::close(fd);
  // The port is no longer reserved once the socket is closed, so another process can take it
  // before the server binds. ServerProcess::start() handles that clash.
  return ntohs(addr.sin_port);
}

namespace {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  // getline drops the line ends, so "a" and "a\n" both give one line, and empty text gives none.
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Accepts the key only at column 0 with nothing but blanks or a comment after it: "server: #
// local" matches, an indented "server:" does not.
bool isServerKey(const std::string& line) {
  if (!line.starts_with("server:")) return false;
  const auto rest = std::string_view(line).substr(7);
  const auto first = rest.find_first_not_of(" \t");
  return first == std::string_view::npos || rest[first] == '#';
}

void writeText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string serverConfigYaml(uint16_t port, std::string_view extraYaml) {
  const std::string hostLine = "host: 127.0.0.1";
  const std::string portLine = "port: " + std::to_string(port);
  auto lines = splitLines(extraYaml);
  // lines.size() means that no block was found.
  std::size_t serverAt = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (isServerKey(lines[i])) {
      serverAt = i;
      break;
    }
  }
  if (serverAt == lines.size()) {
    std::string out = "server:\n  " + hostLine + "\n  " + portLine + "\n";
    out += extraYaml;
    // Ends the text with a newline even if extraYaml does not.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
  }

  // Keys the block already has win; the block's own indentation is reused.
  std::string indent = "  ";
  bool hasHost = false, hasPort = false, indentSeen = false;
  // Walks the block's direct entries. Blank and comment lines are skipped, and the first line at
  // column 0 ends the block.
  for (std::size_t i = serverAt + 1; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const auto first = l.find_first_not_of(" \t");
    if (first == std::string::npos || l[first] == '#') continue;
    if (first == 0) break;
    if (!indentSeen) {
      indent = l.substr(0, first);
      indentSeen = true;
    }
    // Lines at another depth belong to nested keys, so a "port:" inside a sub-block does not count
    // as the server's own.
    if (l.substr(0, first) != indent) continue;
    hasHost = hasHost || l.compare(first, 5, "host:") == 0;
    hasPort = hasPort || l.compare(first, 5, "port:") == 0;
  }
  std::vector<std::string> added;
  if (!hasHost) added.push_back(indent + hostLine);
  if (!hasPort) added.push_back(indent + portLine);
  // Inserted right below "server:" so the lines fall inside the block. If it holds only "    port:
  // 9000", just the host line is added, with the same four spaces.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(serverAt) + 1, added.begin(), added.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TempServerDir::TempServerDir(std::string extraYaml) : extraYaml_(std::move(extraYaml)) {
  std::string tmpl = (fs::temp_directory_path() / "orbilune-e2e-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links, since the temporary directory may itself be reached through one.
  root_ = fs::canonical(tmpl);
  fs::create_directories(cfgDir());
  fs::create_directories(xdgDir());
  installBinary("cfg");
  // Needed before setConfigYaml(), which writes port_ into the file.
  port_ = freeLoopbackPort();
  setConfigYaml(extraYaml_);
}

TempServerDir::~TempServerDir() {
  const char* keep = std::getenv("ORBILUNE_KEEP_TEST_DIRS");
  // An empty variable counts as unset.
  if (keep && *keep && ::testing::Test::HasFailure()) {
    std::cerr << "kept test directory " << root_ << "\n";
    return;
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempServerDir::setConfigYaml(std::string extraYaml) {
  extraYaml_ = std::move(extraYaml);
  // Hands the port back to the harness after a raw or removed config.
  raw_ = false;
  writeText(configPath(), serverConfigYaml(port_, extraYaml_));
}

void TempServerDir::writeRawConfig(std::string_view text) {
  raw_ = true;
  writeText(configPath(), text);
}

void TempServerDir::removeConfig() {
  // A removed config counts as raw too; otherwise pickNewPort() would bring the file back.
  raw_ = true;
  fs::remove(configPath());
}

void TempServerDir::pickNewPort() {
  if (raw_) return;
  port_ = freeLoopbackPort();
  // The argument is a copy, so moving it back into extraYaml_ keeps the test's YAML.
  setConfigYaml(extraYaml_);
}

fs::path TempServerDir::makeLogsDir() {
  fs::create_directories(cfgDir() / "logs");
  return cfgDir() / "logs";
}

fs::path TempServerDir::writeConfigsFile(std::string_view name, std::string_view yaml) {
  const fs::path p = cfgDir() / "configs" / std::string(name);
  writeText(p, yaml);
  return p;
}

fs::path TempServerDir::installMigrations() {
  const fs::path dest = root_ / "migrations";
  fs::create_directories(dest);
  fs::copy(ORBILUNE_MIGRATIONS_DIR, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return dest;
}

fs::path TempServerDir::installBinary(const fs::path& relativeDir) {
  const fs::path dir = root_ / relativeDir;
  fs::create_directories(dir);
  const fs::path dest = dir / "orbilune-server";
  std::error_code ec;
  // A hard link is a real directory entry, so the running binary's path stays in this tree; a
  // symbolic link would resolve to the build's own directory.
  fs::create_hard_link(ORBILUNE_SERVER_BINARY, dest, ec);
  if (ec) {
    // Another file system: a copy with the executable bits.
    fs::copy_file(ORBILUNE_SERVER_BINARY, dest, fs::copy_options::overwrite_existing);
    fs::permissions(dest, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  return dest;
}

fs::path TempServerDir::writeFile(const fs::path& relative, std::string_view content) {
  const fs::path p = root_ / relative;
  writeText(p, content);
  return p;
}

}  // namespace orbilune::testing
