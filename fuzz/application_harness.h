// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace moonform::fuzz {

// One input of the application fuzzer: the bytes of a file sent to the board
// as an application of the built-in form. Reads it as the board does and
// checks the reader's promises: a fault or an application, never both; a
// fault names a line of the file (or the one after its last, or 0 for the
// whole) with a sentence a terminal may show; an application has the role's
// labels in order and answers within their questions' lengths, and the show,
// writing those answers for that role, makes a file that reads as the same
// application (the very input, when its answers were padded to 40). Returns
// "" or what broke.
std::string CheckApplicationInput(const std::uint8_t* data, std::size_t size);

}  // namespace moonform::fuzz
