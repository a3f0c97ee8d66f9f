// A small JSON reader for the tests: reads the tool's output back into values, so a test checks
// what a script would get, and refuses anything that is not one well-formed JSON value.
#pragma once

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      data;

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
  bool isNumber() const { return std::holds_alternative<double>(data); }
  double number() const { return std::get<double>(data); }
  bool boolean() const { return std::get<bool>(data); }
  const std::string& string() const { return std::get<std::string>(data); }
  const JsonArray& array() const { return *std::get<std::shared_ptr<JsonArray>>(data); }
  const JsonObject& object() const { return *std::get<std::shared_ptr<JsonObject>>(data); }
  const JsonValue& operator[](const std::string& key) const { return object().at(key); }
  const JsonValue& operator[](std::size_t index) const { return array().at(index); }
};

class JsonReader {
 public:
  // The value of the whole text, or nothing when it is not exactly one JSON value.
  static std::optional<JsonValue> read(std::string_view text) {
    JsonReader reader(text);
    auto value = reader.value();
    reader.skipSpace();
    if (!value || reader.at_ != text.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
      ++at_;
    }
  }
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool takeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  std::optional<JsonValue> value() {
    skipSpace();
    if (at_ >= text_.size()) {
      return std::nullopt;
    }
    const char c = text_[at_];
    if (c == '{') {
      return object();
    }
    if (c == '[') {
      return array();
    }
    if (c == '"') {
      auto s = string();
      return s ? std::optional<JsonValue>(JsonValue{*s}) : std::nullopt;
    }
    if (takeWord("null")) {
      return JsonValue{nullptr};
    }
    if (takeWord("true")) {
      return JsonValue{true};
    }
    if (takeWord("false")) {
      return JsonValue{false};
    }
    return number();
  }

  std::optional<JsonValue> number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
    }
    const std::size_t digits = at_;
    while (at_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
            text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    if (at_ == digits || !std::isdigit(static_cast<unsigned char>(text_[digits]))) {
      return std::nullopt;
    }
    // from_chars, not stod: the test must not read numbers through the locale either.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_) {
      return std::nullopt;
    }
    return JsonValue{value};
  }

  std::optional<std::string> string() {
    if (!take('"')) {
      return std::nullopt;
    }
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return std::nullopt;  // control characters must be escaped
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) {
        return std::nullopt;
      }
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) {
            return std::nullopt;
          }
          const unsigned code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
          at_ += 4;
          if (code >= 0x80) {
            return std::nullopt;  // the tool escapes control characters only
          }
          out += static_cast<char>(code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<JsonValue> array() {
    take('[');
    auto items = std::make_shared<JsonArray>();
    if (take(']')) {
      return JsonValue{items};
    }
    do {
      auto item = value();
      if (!item) {
        return std::nullopt;
      }
      items->push_back(*item);
    } while (take(','));
    return take(']') ? std::optional<JsonValue>(JsonValue{items}) : std::nullopt;
  }

  std::optional<JsonValue> object() {
    take('{');
    auto members = std::make_shared<JsonObject>();
    if (take('}')) {
      return JsonValue{members};
    }
    do {
      skipSpace();
      auto key = string();
      if (!key || !take(':') || members->contains(*key)) {
        return std::nullopt;
      }
      auto item = value();
      if (!item) {
        return std::nullopt;
      }
      members->emplace(*key, *item);
    } while (take(','));
    return take('}') ? std::optional<JsonValue>(JsonValue{members}) : std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};
