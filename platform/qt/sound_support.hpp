#pragma once

namespace rastek {

// Whether a sound can be played here: there is an audio output, and the media backend has what
// it builds a player from. Where either is missing, a signal stays silent.
bool soundCanPlay();

} // namespace rastek
