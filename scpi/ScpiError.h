// The errors the instrument queues, with the numbers and texts SCPI gives them. A client reads
// them back with SYSTem:ERRor?; the text after the ';' says what was wrong in this instance.
#pragma once

#include <string>
#include <string_view>

namespace scpi {

enum class ErrorCode : int {
  NoError = 0,
  CommandError = -100,
  SyntaxError = -102,
  DataTypeError = -104,
  ParameterNotAllowed = -108,
  MissingParameter = -109,
  UndefinedHeader = -113,
  HeaderSuffixOutOfRange = -114,
  InvalidSuffix = -131,
  InitIgnored = -213,
  SettingsConflict = -221,
  DataOutOfRange = -222,
  TooMuchData = -223,
  IllegalParameterValue = -224,
  DeviceSpecificError = -300,
  QueueOverflow = -350,
};

// SCPI's own text for the code ("Undefined header").
std::string_view errorText(ErrorCode code);

struct Error {
  ErrorCode code = ErrorCode::NoError;
  std::string detail;  // may be empty

  // As SYSTem:ERRor? answers: -113,"Undefined header;FOO". Quotes in the detail are doubled.
  std::string response() const;
};

}  // namespace scpi
