// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace moonform::fuzz {

// One input of the board's router fuzzer: a method, a path, a query and a
// Cookie header, each ended by a line feed, then a form body (the rest).
// Routes them as the board does and checks the router's and the decoders'
// promises: a path found has no empty, "." or ".." segment and nothing
// outside printable ASCII, each id is a number of 1 to 18 digits with no
// leading zero, the same path with another method is found or refused with
// an Allow list that names the method; decoded texts are never longer than
// what was sent, a form's fields have names and no name twice; a cookie's
// value holds no ';'. Returns "" or what broke.
std::string CheckRouterInput(const std::uint8_t* data, std::size_t size);

}  // namespace moonform::fuzz
