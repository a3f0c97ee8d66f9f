// The product string as HidD_GetProductString leaves it: UTF-16 units in a caller's buffer, ended
// by a zero unit when it is shorter than the buffer. Pure, so it is tested on every build.
#pragma once

#include <span>
#include <string>

namespace hid {

// Room for the longest string the controller keeps plus its terminating zero, and more: the
// system may cut a longer string anywhere, and the cut is ours to make on a whole character.
inline constexpr std::size_t ProductStringBufferUnits = 256;

// The text up to the first zero unit (or the whole buffer when it has none), cut to
// MaxProductStringUnits whole characters; a surrogate without its partner becomes U+FFFD.
std::u16string productStringFromBuffer(std::span<const char16_t> buffer);

}  // namespace hid
