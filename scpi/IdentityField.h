// A device's text (UTF-8) as one field of the *IDN? answer, which is four fields split by commas:
// IEEE 488.2 allows printable ASCII there, without the comma and the semicolon that would split
// the answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scpi {

// Each character outside that set (a whole UTF-8 sequence) becomes '_', and spaces around the
// text go; nothing left: nothing.
std::optional<std::string> identityField(std::string_view text);

}  // namespace scpi
