// The system's own words for an error code, as the status panel and the command-line tool show
// them: FormatMessageW's text in the user's language, converted to UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace hid::win {

// Without the line break FormatMessageW ends its texts with; empty when the system has no text
// for the code.
std::string systemErrorText(std::uint32_t code);

}  // namespace hid::win
