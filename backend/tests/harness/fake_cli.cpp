/*
 * Installs a fake command as two executables: a recording wrapper under the command's name, and a
 * hidden body holding the test's script. Each run of the wrapper claims a numbered directory,
 * saves its arguments and standard input there, then replaces itself with the body, fed from the
 * saved input. Those directories are all that the calls and the test share; they are read back in
 * number order.
 */
#include "tests/harness/fake_cli.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orbilune::testing {

namespace fs = std::filesystem;

namespace {

// A single-quoted shell word.
std::string shellQuote(const std::string& s) {
  // Nothing but the quote itself is special inside single quotes, so each quote closes the word,
  // adds an escaped quote and reopens it.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void writeExecutable(const fs::path& path, const std::string& text) {
  {
    // The block closes the file before it can be run: Linux refuses to exec a file still open for
    // writing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

FakeCli::FakeCli(fs::path dir, std::string name, std::string script)
    : dir_(std::move(dir)), path_(dir_ / name), callsDir_(dir_ / ("." + name + ".calls")) {
  fs::create_directories(callsDir_);
  const fs::path body = dir_ / ("." + name + ".body");
  if (!script.starts_with("#!")) script = "#!/bin/sh\n" + script;
  writeExecutable(body, script);

  // mkdir is atomic, so concurrent calls still get distinct, ordered numbers.
  const std::string rec = shellQuote(callsDir_.string());
  writeExecutable(path_, "#!/bin/sh\n"
                         "rec=" + rec + "\n"
                         "i=1\n"
                         "while ! mkdir \"$rec/$i\" 2>/dev/null; do i=$((i+1)); done\n"
                         "n=0\n"
                         "for a in \"$@\"; do n=$((n+1)); printf '%s' \"$a\" > \"$rec/$i/arg.$n\"; done\n"
                         "cat > \"$rec/$i/stdin\"\n"
                         "exec " + shellQuote(body.string()) + " \"$@\" < \"$rec/$i/stdin\"\n");
}

std::string FakeCli::pathValue() const {
  const char* path = std::getenv("PATH");
  return dir_.string() + ":" + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
}

std::vector<FakeCliCall> FakeCli::calls() const {
  std::vector<FakeCliCall> out;
  // Numbers are claimed without gaps, so the first missing directory ends the list. A call still
  // in progress may show only part of its arguments or input.
  for (int i = 1;; ++i) {
    const fs::path call = callsDir_ / std::to_string(i);
    if (!fs::is_directory(call)) break;
    FakeCliCall c;
    for (int n = 1;; ++n) {
      const fs::path arg = call / ("arg." + std::to_string(n));
      if (!fs::exists(arg)) break;
      c.args.push_back(readAll(arg));
    }
    c.stdinText = readAll(call / "stdin");
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace orbilune::testing
