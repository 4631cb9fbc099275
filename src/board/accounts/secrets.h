// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace moonform::board::accounts {

// Passwords and tokens, all through libsodium.

// The shortest and the longest password a member may have (bytes).
inline constexpr std::size_t kMinPasswordLength = 10;
inline constexpr std::size_t kMaxPasswordLength = 1024;

// Password hashing with argon2id (`crypto_pwhash_str`), at most `parallel`
// hashes (or verifications) at a time: a burst of logins waits here instead
// of taking every core and the memory of many hashes at once. One object per
// program, shared by whoever hashes.
class PasswordHasher {
 public:
  explicit PasswordHasher(int parallel = 2);
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // The password's hash string (it carries its own salt and parameters), or
  // none when the password's length is out of bounds.
  std::optional<std::string> Hash(std::string_view password);
  // Whether `password` is the one `hash` was made from; false for a hash
  // string that isn't one.
  bool Verify(std::string_view hash, std::string_view password);

  // The most hashes that have run at once so far.
  int MostAtOnce();

 private:
  class Slot;
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
  int parallel_;
  int most_at_once_ = 0;
};

// `bytes` random bytes from the system's generator, in lower-case
// hexadecimal (so a 32-byte token is 64 characters).
std::string RandomToken(std::size_t bytes = 32);

// The SHA-256 of `data` in lower-case hexadecimal.
std::string Sha256Hex(std::string_view data);

// Whether `a` and `b` are equal, in a time that depends on their length
// only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace moonform::board::accounts
