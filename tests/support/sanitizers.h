// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace moonform::testing {

// Whether this build runs under AddressSanitizer (GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature): its shadow memory needs
// more address space than a memory limit leaves, and its interceptors write
// in ways strace's fault injection has to count.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace moonform::testing
