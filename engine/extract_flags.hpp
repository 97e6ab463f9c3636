#pragma once

#include <cstdint>

namespace rastek {

// The option mask that every engine call receives; one bit per switch of the window.
using ExtractFlags = std::uint8_t;

inline constexpr ExtractFlags OPTU = 1;     // a taken output name moves on to the next number
inline constexpr ExtractFlags OPTS = 2;     // search from offset 3; TIM files only when named alone
inline constexpr ExtractFlags OPTUCV = 4;   // don't test the version byte
inline constexpr ExtractFlags OPTUCI = 8;   // don't test the first reserved identifier byte
inline constexpr ExtractFlags OPTUCF = 16;  // don't test the top byte of the flag word
inline constexpr ExtractFlags OPTN = 32;    // pass over files whose extension is in the skip list
inline constexpr ExtractFlags OPTSS = 64;   // reject images whose total length reaches the ceiling
inline constexpr ExtractFlags OPTESS = 128; // play the signal before messages and on cancel

// What an engine call returns. InputUnread is no call's own result: a front end gives it in place
// of Done when the calls went to their end but some input could not be read (SearchTally).
enum class RunResult : int {
    Done = 0,
    DirectoryFailed = 240,
    InputUnread = 241,
    NoMemory = 252,
    CannotCreate = 253,
    CannotWrite = 254,
    Cancelled = 255,
};

} // namespace rastek
