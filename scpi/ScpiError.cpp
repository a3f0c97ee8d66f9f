#include "scpi/ScpiError.h"

namespace scpi {

std::string_view errorText(ErrorCode code) {
  switch (code) {
    case ErrorCode::NoError:
      return "No error";
    case ErrorCode::CommandError:
      return "Command error";
    case ErrorCode::SyntaxError:
      return "Syntax error";
    case ErrorCode::DataTypeError:
      return "Data type error";
    case ErrorCode::ParameterNotAllowed:
      return "Parameter not allowed";
    case ErrorCode::MissingParameter:
      return "Missing parameter";
    case ErrorCode::UndefinedHeader:
      return "Undefined header";
    case ErrorCode::HeaderSuffixOutOfRange:
      return "Header suffix out of range";
    case ErrorCode::InvalidSuffix:
      return "Invalid suffix";
    case ErrorCode::InitIgnored:
      return "Init ignored";
    case ErrorCode::SettingsConflict:
      return "Settings conflict";
    case ErrorCode::DataOutOfRange:
      return "Data out of range";
    case ErrorCode::TooMuchData:
      return "Too much data";
    case ErrorCode::IllegalParameterValue:
      return "Illegal parameter value";
    case ErrorCode::DeviceSpecificError:
      return "Device-specific error";
    case ErrorCode::QueueOverflow:
      return "Queue overflow";
  }
  return "Unknown error";
}

std::string Error::response() const {
  std::string text(errorText(code));
  if (!detail.empty()) {
    text += ';';
    text += detail;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  quoted += '"';
  return std::to_string(static_cast<int>(code)) + "," + quoted;
}

}  // namespace scpi
