#include "pkg/platform/sealer/secret_sealer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pkg/platform/environment.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::sealer {
namespace {

constexpr std::string_view kMarker = "sealed:v1:";
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::vector<std::uint8_t>& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, in.size() - i);
    std::uint32_t v = std::uint32_t(in[i]) << 16;
    if (n > 1) v |= std::uint32_t(in[i + 1]) << 8;
    if (n > 2) v |= in[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Strict: padded, no white space, no stray characters.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    const bool last = i + 4 == in.size();
    int pad = 0;
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = in[i + j];
      if (c == '=' && last && j >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      const auto pos = kAlphabet.find(c);
      if (pos == std::string_view::npos || pad > 0) return std::nullopt;
      v = (v << 6) | std::uint32_t(pos);
    }
    out.push_back(std::uint8_t(v >> 16));
    if (pad < 2) out.push_back(std::uint8_t(v >> 8));
    if (pad < 1) out.push_back(std::uint8_t(v));
  }
  return out;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Far above the 32 bytes a key file holds; nothing larger is read.
constexpr std::uintmax_t kKeyFileCap = 4096;

// Key file failures never name the file: the text may reach an answer, and
// the location need not.
Error keyFileError(std::string_view what, const Error& err) {
  const std::string why = as<OsError>(err) ? reasonWithoutPath(err) : "not a regular file";
  return Error("seal key file " + std::string(what) + ": " + why);
}

// The key file's 32 bytes, or nullopt when there is no file. Opened without
// waiting and read only when it is a regular file of at most a few KiB.
template <class Key>
Result<std::optional<Key>> readKeyFile(const std::filesystem::path& path) {
  auto bytes = fs::readRegularFile(path, kKeyFileCap);
  if (!bytes) {
    if (isNotExist(bytes.error())) return std::nullopt;
    return fail(keyFileError("cannot be read", bytes.error()));
  }
  Key key{};
  const bool fits = bytes->size() == key.size();
  if (fits) std::copy(bytes->begin(), bytes->end(), key.begin());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  if (!fits) return fail("seal key file is not a 32-byte key");
  return key;
}

// Writes key to a private temp file and links it into place, so a reader
// never sees half a key and a concurrent creator's key wins cleanly.
// Returns false when another key got there first.
Result<bool> publishKeyFile(const std::filesystem::path& path, const std::uint8_t* key, std::size_t size) {
  if (const auto dir = path.parent_path(); !dir.empty()) {
    if (auto made = fs::makeDirs(dir, 0700); !made) return fail(keyFileError("cannot be created", made.error()));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(key), size);
  auto written = fs::writeFileAtomic(path, bytes, {.mode = 0600, .replace = false});
  if (written) return true;
  if (isExist(written.error())) return false;
  return fail(keyFileError("cannot be created", written.error()));
}

}  // namespace

Result<std::filesystem::path> defaultKeyPath() {
  const std::string xdg = lookupEnv("XDG_CONFIG_HOME").value_or("");
  if (xdg.starts_with('/')) return std::filesystem::path(xdg) / "orbilune" / "seal.key";
  const std::string home = lookupEnv("HOME").value_or("");
  if (!home.empty()) return std::filesystem::path(home) / ".config" / "orbilune" / "seal.key";
  return fail("seal key: neither XDG_CONFIG_HOME nor HOME is set");
}

SecretSealer::SecretSealer() : keyFile_(defaultKeyPath()) {}

SecretSealer::SecretSealer(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

SecretSealer::~SecretSealer() {
  if (key_) OPENSSL_cleanse(key_->data(), key_->size());
}

bool SecretSealer::isSealed(std::string_view value) { return value.starts_with(kMarker); }

Result<SecretSealer::Key> SecretSealer::key(bool create) const {
  // The lock guards the loaded key only: the file is read and created
  // outside it, so a slow file holds up its own call and no other.
  if (auto known = loadedKey()) return *known;
  if (!keyFile_) return fail(keyFile_.error());
  const auto& path = *keyFile_;

  auto existing = readKeyFile<Key>(path);
  if (!existing) return fail(existing.error());
  if (*existing) return keep(**existing);
  if (!create) return fail("no seal key");

  Key fresh{};
  if (RAND_bytes(fresh.data(), int(fresh.size())) != 1) return fail("seal key: no random bytes");
  auto published = publishKeyFile(path, fresh.data(), fresh.size());
  std::optional<Key> mine;
  if (published && *published) mine = keep(fresh);
  OPENSSL_cleanse(fresh.data(), fresh.size());
  if (!published) return fail(published.error());
  if (mine) return *mine;

  // Another creator linked its key first: use that one.
  auto theirs = readKeyFile<Key>(path);
  if (!theirs) return fail(theirs.error());
  if (!*theirs) return fail("seal key file vanished");
  return keep(**theirs);
}

std::optional<SecretSealer::Key> SecretSealer::loadedKey() const {
  std::lock_guard lock(keyMutex_);
  return key_;
}

SecretSealer::Key SecretSealer::keep(const Key& read) const {
  std::lock_guard lock(keyMutex_);
  // Of two calls that read the file at once, the first one's copy stays.
  if (!key_) key_ = read;
  return *key_;
}

Result<std::string> SecretSealer::seal(std::string_view plain) const {
  auto k = key(true);
  if (!k) return fail(Error("seal: " + k.error().message(), k.error()));

  std::vector<std::uint8_t> out(kNonceSize + plain.size() + kTagSize);
  if (RAND_bytes(out.data(), int(kNonceSize)) != 1) return fail("seal: no random bytes");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int tail = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), out.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                        reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize),
                          out.data() + kNonceSize + plain.size()) == 1;
  OPENSSL_cleanse(k->data(), k->size());
  if (!ok) return fail("seal: encryption failed");
  return std::string(kMarker) + base64Encode(out);
}

Result<std::string> SecretSealer::unseal(std::string_view sealed) const {
  if (!isSealed(sealed)) return fail("unseal: value is not sealed");
  const auto raw = base64Decode(sealed.substr(kMarker.size()));
  if (!raw || raw->size() < kNonceSize + kTagSize) return fail("unseal: malformed sealed value");
  auto k = key(false);
  if (!k) return fail(Error("unseal: " + k.error().message(), k.error()));

  const std::size_t textSize = raw->size() - kNonceSize - kTagSize;
  std::string plain(textSize, '\0');
  std::vector<std::uint8_t> tag(raw->end() - kTagSize, raw->end());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int tail = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), raw->data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                        raw->data() + kNonceSize, int(textSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
  OPENSSL_cleanse(k->data(), k->size());
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail("unseal: wrong key or tampered value");
  }
  return plain;
}

}  // namespace orbilune::platform::sealer
