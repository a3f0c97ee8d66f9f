/*
 * Filters the text byte by byte into a new string and trims the spaces only once that is complete.
 */
#include "scpi/IdentityField.h"

namespace scpi {

std::optional<std::string> identityField(std::string_view text) {
  std::string field;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) {
      continue;  // a UTF-8 continuation byte: its character is already replaced
    }
    const bool allowed = byte >= 0x20 && byte < 0x7F && c != ',' && c != ';';
    field += allowed ? c : '_';
  }
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) {
    return std::nullopt;
  }
  // For " AB1 " the first kept position is 1 and the last 3, so 3 characters remain.
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

}  // namespace scpi
