// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/accounts/secrets.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace moonform::board::accounts {
namespace {

// libsodium must be set up once before its first use; sodium_init is safe
// to call again and from several threads.
void EnsureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Each hash: 12 MiB and three passes (one of OWASP's argon2id settings), so
// that the two at a time take 24 MiB beside the server's own few, and a
// login still costs a guesser tens of milliseconds a try. A hash carries its
// settings, so hashes made with others still verify.
constexpr unsigned long long kOpsLimit = 3;
constexpr std::size_t kMemLimit = 12u << 20;

std::string Hex(const unsigned char* data, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

}  // namespace

// Holds one of the hasher's places for as long as it lives.
class PasswordHasher::Slot {
 public:
  explicit Slot(PasswordHasher& hasher) : hasher_(hasher) {
    std::unique_lock lock(hasher_.mutex_);
    hasher_.freed_.wait(lock, [&] { return hasher_.free_ > 0; });
    --hasher_.free_;
    hasher_.most_at_once_ = std::max(hasher_.most_at_once_, hasher_.parallel_ - hasher_.free_);
  }
  ~Slot() {
    {
      std::lock_guard lock(hasher_.mutex_);
      ++hasher_.free_;
    }
    hasher_.freed_.notify_one();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  PasswordHasher& hasher_;
};

PasswordHasher::PasswordHasher(int parallel)
    : free_(std::max(parallel, 1)), parallel_(std::max(parallel, 1)) {
  EnsureSodium();
}

int PasswordHasher::MostAtOnce() {
  std::lock_guard lock(mutex_);
  return most_at_once_;
}

std::optional<std::string> PasswordHasher::Hash(std::string_view password) {
  if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
    return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  Slot slot(*this);
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory hashing a password");
  return std::string(hash);
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || password.size() > kMaxPasswordLength)
    return false;
  // crypto_pwhash_str_verify reads a NUL-terminated string.
  std::string terminated(hash);
  Slot slot(*this);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

std::string RandomToken(std::size_t bytes) {
  EnsureSodium();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex = Hex(raw.data(), raw.size());
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

std::string Sha256Hex(std::string_view data) {
  EnsureSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return Hex(digest, sizeof digest);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace moonform::board::accounts
