/*
 * Appends JSON to one string, with needComma_ as the only other state. Whatever starts an element
 * or a key first calls separate(), which writes a comma if the flag is set, and then sets the flag
 * for what follows. Nesting is not tracked, so the caller must balance begin and end calls and put
 * key() before each value in an object.
 */
#include "text/JsonWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

JsonWriter& JsonWriter::beginObject() {
  separate();
  text_ += '{';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  text_ += '}';
  // The closed object is itself an element of its parent, so one flag serves every depth without a
  // stack.
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  text_ += '[';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  text_ += ']';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  text_ += jsonQuoted(name);
  text_ += ':';
  // Keeps the value's own separate() from writing a comma after the colon.
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  text_ += jsonQuoted(text);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    text_ += "null";  // JSON has no NaN or infinity
  } else {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    text_.append(buffer.data(), result.ptr);
  }
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  separate();
  text_ += std::to_string(number);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  text_ += std::to_string(number);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  text_ += flag ? "true" : "false";
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  text_ += "null";
  needComma_ = true;
  return *this;
}

void JsonWriter::separate() {
  if (needComma_) {
    text_ += ',';
  }
}

std::string jsonQuoted(std::string_view utf8) {
  std::string quoted = "\"";
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          std::array<char, 8> escape{};
          std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
          quoted += escape.data();
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}
