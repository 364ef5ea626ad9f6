// A small JSON reader for the listings that lsar prints (lsar -j): objects,
// arrays, strings, numbers, true, false and null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  int64_t integer = 0;  // the number when it is a whole number in range
  std::string text;     // kString, as UTF-8 with the escapes resolved
  std::vector<JsonValue> items;                              // kArray
  std::vector<std::pair<std::string, JsonValue>> members;    // kObject, in order

  // The member named key of an object, or nullptr.
  const JsonValue* Find(std::string_view key) const;
  // The member as a whole number (true counts as 1), or fallback.
  int64_t IntegerOr(std::string_view key, int64_t fallback) const;
};

// Parses the whole of text into *value. False for anything that is not one
// JSON value (with blanks around it), or nests deeper than 64 levels.
bool ParseJson(std::string_view text, JsonValue* value);

}  // namespace tools
