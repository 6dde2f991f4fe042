/*
 * Checks SecretSealer and defaultKeyPath() against real files and environment variables. Each
 * fixture test gets a fresh temporary directory and a key path inside it whose parent does not
 * exist yet, so the first seal has to create both. A sealer object and its key file are separate
 * state, so many tests seal with one object and unseal with another on the same path to show what
 * the file alone carries. Failure tests compare exact error texts or search them for leaks, and
 * look at the disk afterwards to see that nothing was created or replaced.
 */
#include "pkg/platform/sealer/secret_sealer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "tests/harness/scoped_env.h"

namespace orbilune::platform::sealer {
namespace {

namespace fs = std::filesystem;

class SecretSealerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable string;
    // afterwards tmpl holds the real directory name.
    std::string tmpl = (fs::temp_directory_path() / "sealer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The "orbilune" directory is deliberately not made here: creating it, with its mode, is part
    // of what the first seal is tested for.
    keyFile_ = dir_ / "orbilune" / "seal.key";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Permission bits of p, including setuid, setgid and sticky, without the file type. The struct
  // starts zeroed, so a failed stat is reported and then yields 0 rather than garbage.
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  fs::path dir_;
  fs::path keyFile_;
};

TEST_F(SecretSealerTest, SealThenUnseal_GivesThePlainTextBack) {
  const SecretSealer sealer(keyFile_);
  for (const std::string plain : {"sk-test-123", "", "密钥 with spaces\nand a newline"}) {
    auto sealed = sealer.seal(plain);
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_TRUE(SecretSealer::isSealed(*sealed));
    // Searching for an empty string matches at position 0, so the leak check would fail for the
    // empty plain text even when sealing works.
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    auto back = sealer.unseal(*sealed);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, plain);
  }
}

TEST_F(SecretSealerTest, KeyPersists_SoAnotherSealerOnTheSameFileUnseals) {
  // Both sealers are temporaries, so the second starts without a key in memory and can only
  // succeed by reading the one the first left in the file.
  auto sealed = SecretSealer(keyFile_).seal("sk-abc");
  ASSERT_TRUE(sealed);
  auto back = SecretSealer(keyFile_).unseal(*sealed);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, "sk-abc");
}

TEST_F(SecretSealerTest, FirstSeal_CreatesAPrivateKeyFile) {
  const SecretSealer sealer(keyFile_);
  // Constructing a sealer must not touch the disk; the key appears with the first seal.
  ASSERT_FALSE(fs::exists(keyFile_));
  ASSERT_TRUE(sealer.seal("x"));
  EXPECT_EQ(mode(keyFile_), 0600u);
  EXPECT_EQ(mode(keyFile_.parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(keyFile_), 32u);
  // Only the key file remains; the temp file it was written through is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyFile_.parent_path()), fs::directory_iterator()), 1);
}

// The key is made outside the sealer's lock: calls racing to make it all
// end up with the one key the file holds.
TEST_F(SecretSealerTest, ConcurrentFirstSeals_AllUseTheKeyOnFile) {
  const SecretSealer sealer(keyFile_);
  // Every slot starts as a failure, so a thread that stored nothing shows up below. The vector is
  // never resized while the threads run and each writes only its own element, so no lock is
  // needed.
  std::vector<Result<std::string>> sealed(8, fail("not run"));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] { sealed[i] = sealer.seal("sk-" + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  // A fresh sealer knows only the key on file, so a value sealed under a key that lost the race
  // fails to open here.
  const SecretSealer fromFile(keyFile_);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    ASSERT_TRUE(sealed[i]) << sealed[i].error().message();
    EXPECT_EQ(fromFile.unseal(*sealed[i]).value_or("<failed>"), "sk-" + std::to_string(i));
  }
}

// Equal secrets must not give equal sealed values, or a reader of the stored data could tell which
// entries match. The second value is opened too, to show that the difference does not cost the
// text.
TEST_F(SecretSealerTest, TwoSealsOfOneValueDiffer) {
  const SecretSealer sealer(keyFile_);
  auto a = sealer.seal("same");
  auto b = sealer.seal("same");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*sealer.unseal(*b), "same");
}

TEST_F(SecretSealerTest, BadSealedValues_FailWithoutEchoingTheValue) {
  const SecretSealer sealer(keyFile_);
  auto good = sealer.seal("sk-secret-value");
  ASSERT_TRUE(good);
  std::string flipped = *good;
  // The sixth character from the end lies before the last base64 group of four, so the change
  // alters decoded bytes and not padding. An 'A' becomes 'B' and anything else becomes 'A', so the
  // value is sure to differ.
  flipped[flipped.size() - 6] = flipped[flipped.size() - 6] == 'A' ? 'B' : 'A';

  const std::string cases[] = {
      flipped,                            // tampered ciphertext or tag
      good->substr(0, good->size() - 4),  // truncated
      "sealed:v1:AAAA",                   // shorter than nonce and tag
      "sealed:v1:not base64!",            // malformed
      "sk-plain-key",                     // no marker
  };
  for (const auto& bad : cases) {
    auto r = sealer.unseal(bad);
    ASSERT_FALSE(r) << bad;
    // Looks for the second half only, so a message that echoes just the tail is caught as well:
    // "sk-plain-key" is searched for as "in-key".
    EXPECT_EQ(r.error().message().find(bad.substr(bad.size() / 2)), std::string::npos)
        << r.error().message();
  }
}

TEST_F(SecretSealerTest, Unseal_FailsUnderAnotherKeyAndNeverCreatesOne) {
  auto sealed = SecretSealer(keyFile_).seal("sk-abc");
  ASSERT_TRUE(sealed);

  const fs::path otherKey = dir_ / "other" / "seal.key";
  // No key file exists at this path yet, so this failure comes from the missing key; the one
  // further down comes from a key that does not match.
  EXPECT_FALSE(SecretSealer(otherKey).unseal(*sealed));
  EXPECT_FALSE(fs::exists(otherKey));

  // Sealing anything gives the other path a valid key of its own, so the next unseal gets as far
  // as decryption.
  ASSERT_TRUE(SecretSealer(otherKey).seal("y"));
  auto wrong = SecretSealer(otherKey).unseal(*sealed);
  ASSERT_FALSE(wrong);
  // One text covers both causes, since a failed GCM tag check cannot tell a wrong key from altered
  // data.
  EXPECT_EQ(wrong.error().message(), "unseal: wrong key or tampered value");
}

// A key file that is no regular file of 32 bytes fails both calls at once
// (a FIFO is never waited on, a large file never read), is left as it was,
// and the failure does not name it.
TEST_F(SecretSealerTest, BadKeyFiles_AreRefusedAtOnceWithoutTheirPathAndLeftAlone) {
  struct Case {
    const char* name;
    // Puts the bad object at the given path, which is empty when this is called.
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  // Returns a maker that writes the given bytes. The inner lambda copies them because the
  // parameter is gone by the time the maker runs.
  auto file = [](std::string bytes) {
    return [bytes](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; };
  };
  const Case cases[] = {
      {"short", file("short"), "seal key file is not a 32-byte key"},
      {"one byte too long", file(std::string(33, 'k')), "seal key file is not a 32-byte key"},
      {"far too large", file(std::string(64 * 1024, 'k')), "seal key file cannot be read: file too large"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); },
       "seal key file cannot be read: not a regular file"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "seal key file cannot be read: not a regular file"},
  };
  // The makers create only the last path component, so its parent has to be there first.
  fs::create_directories(keyFile_.parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears whatever the previous case left, be it a file, a directory or a FIFO.
    fs::remove_all(keyFile_);
    c.make(keyFile_);
    const auto before = fs::symlink_status(keyFile_).type();
    // A new sealer for each case, so no key held in memory can hide the bad file.
    const SecretSealer sealer(keyFile_);
    auto sealed = sealer.seal("x");
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error().message(), "seal: " + c.error);
    // The value has the marker and valid base64 characters, so the error expected below is about
    // the key file and not about the value.
    auto unsealed = sealer.unseal("sealed:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    ASSERT_FALSE(unsealed);
    EXPECT_EQ(unsealed.error().message(), "unseal: " + c.error);
    EXPECT_EQ(fs::symlink_status(keyFile_).type(), before);  // no fresh key replaced it
    // The type alone cannot show that a regular file was left alone, as a fresh key is a regular
    // file too. A fresh key has 32 bytes, while the bad files have 5, 33 and 65536. Other types
    // are skipped because file_size fails on them.
    if (before == fs::file_type::regular) {
      EXPECT_NE(fs::file_size(keyFile_), 32u);
    }
  }
}

// Unsealing with no key file must say so in a fixed text, without the path it looked at.
TEST_F(SecretSealerTest, MissingKeyOnUnseal_NamesNoPath) {
  auto unsealed = SecretSealer(keyFile_).unseal("sealed:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error().message(), "unseal: no seal key");
}

TEST(DefaultKeyPath, PrefersXdgConfigHomeThenHome) {
  using orbilune::testing::ScopedEnv;
  {
    const ScopedEnv home("HOME", "/home/u"), xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(*defaultKeyPath(), fs::path("/xdg/orbilune/seal.key"));
  }
  {
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME instead of becoming
    // relative.
    const ScopedEnv home("HOME", "/home/u"), xdg("XDG_CONFIG_HOME", "");
    EXPECT_EQ(*defaultKeyPath(), fs::path("/home/u/.config/orbilune/seal.key"));
  }
  const ScopedEnv home("HOME", std::nullopt), xdg("XDG_CONFIG_HOME", std::nullopt);
  // With neither variable there is no place for the key, and the result is an error rather than a
  // guessed path.
  EXPECT_FALSE(defaultKeyPath());
}

}  // namespace
}  // namespace orbilune::platform::sealer
