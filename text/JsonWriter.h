// Just enough JSON for the tool's machine output: objects, arrays, strings, numbers, Booleans and
// null, written in one pass. Numbers are written the same in every locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The key of the next value inside an object.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);  // UTF-8
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(double number);  // the shortest text that reads back as the same double
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(std::uint32_t number) { return value(std::uint64_t{number}); }
  JsonWriter& value(std::uint16_t number) { return value(std::uint64_t{number}); }
  JsonWriter& value(int number) { return value(std::int64_t{number}); }
  JsonWriter& value(bool flag);
  JsonWriter& null();

  const std::string& text() const { return text_; }

 private:
  void separate();
  std::string text_;
  bool needComma_ = false;
};

// The text as a JSON string literal, quotes included; control characters are escaped.
std::string jsonQuoted(std::string_view utf8);
