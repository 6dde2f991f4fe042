#pragma once
// A fake command on PATH: an executable script that records each call's
// arguments and standard input, then runs the test's script body.

#include <filesystem>
#include <string>
#include <vector>

namespace orbilune::testing {

struct FakeCliCall {
  std::vector<std::string> args;  // after the command name
  std::string stdinText;
};

class FakeCli {
 public:
  // Writes <dir>/<name>. script is the body: a "#!" first line picks its
  // interpreter, otherwise /bin/sh runs it. It sees the call's arguments and
  // stdin (read in full first, so a caller must close or not connect it).
  FakeCli(std::filesystem::path dir, std::string name, std::string script);

  const std::filesystem::path& path() const { return path_; }
  // PATH for the server: the fake's directory first, then this process's PATH.
  std::string pathValue() const;
  // Every call so far, in the order they started.
  std::vector<FakeCliCall> calls() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::filesystem::path callsDir_;
};

}  // namespace orbilune::testing
