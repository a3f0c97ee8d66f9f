// Report bytes as text: the generator's log and its commands write them as hex pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// "00 1A FF": upper-case pairs separated by single spaces, the way the log shows reports.
std::string formatHex(std::span<const std::uint8_t> bytes);
// Reads hex pairs, with or without spaces between them ("001aff", "00 1A ff"). Gives nothing
// for an odd number of digits or any other character.
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text);
