#pragma once

#include <cstdint>

namespace moonform::frontends::pc_keys {

// The PC keyboard's scan codes that the show's keys are made of: an extended
// key reaches the show as the character 0 followed by its scan code. Every
// front-end translates its own key events into these.
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;

// The scan codes of the letter keys A to Z, as Alt+letter reports them.
inline constexpr std::uint8_t kLetterScan[26] = {
    30,  // A
    48,  // B
    46,  // C
    32,  // D
    18,  // E
    33,  // F
    34,  // G
    35,  // H
    23,  // I
    36,  // J
    37,  // K
    38,  // L
    50,  // M
    49,  // N
    24,  // O
    25,  // P
    16,  // Q
    19,  // R
    31,  // S
    20,  // T
    22,  // U
    47,  // V
    17,  // W
    45,  // X
    21,  // Y
    44,  // Z
};

}  // namespace moonform::frontends::pc_keys
