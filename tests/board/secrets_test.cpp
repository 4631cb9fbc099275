// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/accounts/secrets.h"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace moonform::board::accounts {
namespace {

TEST(PasswordHasherTest, AHashVerifiesItsPasswordAndNoOther) {
  PasswordHasher hasher;
  const std::optional<std::string> hash = hasher.Hash("correct horse battery");
  // ASSERT rather than EXPECT, because the lines below dereference the hash and an empty optional
  // must end the test here.
  ASSERT_TRUE(hash);
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
  EXPECT_EQ(hash->find("correct horse"), std::string::npos);
  // Salted: the same password hashes otherwise each time.
  EXPECT_NE(*hasher.Hash("correct horse battery"), *hash);
  struct Case {
    const char* name;
    std::string hash;
    std::string password;
    bool verifies;
  };
  // The wrong passwords are near misses, one character longer or cut to a prefix. The malformed
  // hashes must give false, including a real one that has lost its last four characters.
  const Case cases[] = {
      {"its password", *hash, "correct horse battery", true},
      {"another password", *hash, "correct horse battery!", false},
      {"a prefix of it", *hash, "correct horse", false},
      {"empty", *hash, "", false},
      {"not a hash", "$argon2id$nonsense", "correct horse battery", false},
      {"no hash at all", "", "correct horse battery", false},
      {"a hash cut short", hash->substr(0, hash->size() - 4), "correct horse battery", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasher.Verify(c.hash, c.password), c.verifies) << c.name;
}

TEST(PasswordHasherTest, APasswordOutOfBoundsIsNotHashed) {
  PasswordHasher hasher;
  // One below the minimum and one above the maximum give no hash, while the minimum itself does:
  // the lower bound is inclusive.
  EXPECT_FALSE(hasher.Hash(std::string(kMinPasswordLength - 1, 'x')));
  EXPECT_TRUE(hasher.Hash(std::string(kMinPasswordLength, 'x')));
  EXPECT_FALSE(hasher.Hash(std::string(kMaxPasswordLength + 1, 'x')));
}

// A burst of logins: however many threads hash at once, two hashes run at a
// time and every one is done.
TEST(PasswordHasherTest, AtMostTwoHashesRunAtOnce) {
  constexpr int kThreads = 6;
  PasswordHasher hasher(2);
  // Holds each thread until all six have arrived, so the calls to Hash compete for the two places
  // instead of trickling in.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  std::vector<bool> verified(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own password, so a hash mixed up between threads would fail to verify.
      const std::string password = "password number " + std::to_string(t);
      start.arrive_and_wait();
      const std::optional<std::string> hash = hasher.Hash(password);
      verified[static_cast<std::size_t>(t)] = hash && hasher.Verify(*hash, password);
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(verified[static_cast<std::size_t>(t)]) << t;
  // A count stuck at zero would pass the upper bound alone.
  EXPECT_GE(hasher.MostAtOnce(), 1);
  EXPECT_LE(hasher.MostAtOnce(), 2);
}

TEST(SecretsTest, TokensAreRandomHexOfTheirLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = RandomToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  // The set drops duplicates, so a single repeated token would leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
  // The argument counts bytes, each written as two hex digits: 16 give 32.
  EXPECT_EQ(RandomToken(16).size(), 32u);
}

TEST(SecretsTest, DigestsAndComparisons) {
  // FIPS 180-2's examples.
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The explicit length 3 keeps the bytes after the NUL. A comparison that stopped there would
  // wrongly find that string equal to "a".
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"token", "token", true}, {"token", "tokeN", false}, {"token", "token2", false},
      {"", "", true},           {"", "x", false},          {std::string("a\0b", 3), "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal) << c.a << "|" << c.b;
}

}  // namespace
}  // namespace moonform::board::accounts
