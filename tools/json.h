// A small JSON reader for the listings that lsar prints (lsar -j): objects,
// arrays, strings, numbers, true, false and null. A listing can be long, so
// JsonReader also reads a document piece by piece from a file, one member or
// item at a time, and never holds more of it than the value being read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

class SequentialReader;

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

// Steps through one JSON document. Every step returns false on malformed
// text (and from then on every step fails: ok() is false), or, for
// NextMember and NextItem, at the end of the object or array.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text);
  // REQUIRES: file outlives the reader.
  explicit JsonReader(SequentialReader* file);

  // Takes the "{" or "[" that opens an object or array.
  bool BeginObject();
  bool BeginArray();
  // Within the object last begun: the key of its next member (and the ":"
  // after it), or false at its closing "}".
  bool NextMember(std::string* key);
  // Within the array last begun: true when an item follows, false at "]".
  bool NextItem();
  // Reads one whole value. A value of more than max_bytes of text fails.
  bool ReadValue(JsonValue* value, int64_t max_bytes = INT64_MAX);
  // True when only blanks are left.
  bool AtEnd();
  bool ok() const { return ok_; }

 private:
  int Peek();
  int Get();
  void SkipBlanks();
  bool Expect(char c);
  bool ParseValue(JsonValue* v, int depth);
  bool ParseObject(JsonValue* v, int depth);
  bool ParseArray(JsonValue* v, int depth);
  bool ParseString(std::string* out);
  bool ParseNumber(JsonValue* v);
  bool Literal(std::string_view word);
  bool Hex4(uint32_t* value);
  bool Fail();

  std::string_view text_;
  std::size_t pos_ = 0;
  SequentialReader* file_ = nullptr;
  int64_t taken_ = 0;   // characters taken so far
  int64_t budget_ = 0;  // taken_ may not pass it while a value is read
  bool ok_ = true;
  // Whether the object or array last begun has had a member or item yet.
  std::vector<bool> started_;
};

}  // namespace tools
