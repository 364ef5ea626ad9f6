#include "tools/json.h"

#include <cmath>
#include <cstdlib>

#include "tools/file_io.h"

namespace tools {
namespace {

constexpr int kMaxDepth = 64;

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += char(cp);
  } else if (cp < 0x800) {
    *out += char(0xC0 | (cp >> 6));
    *out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += char(0xE0 | (cp >> 12));
    *out += char(0x80 | ((cp >> 6) & 0x3F));
    *out += char(0x80 | (cp & 0x3F));
  } else {
    *out += char(0xF0 | (cp >> 18));
    *out += char(0x80 | ((cp >> 12) & 0x3F));
    *out += char(0x80 | ((cp >> 6) & 0x3F));
    *out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

JsonReader::JsonReader(std::string_view text) : text_(text), budget_(INT64_MAX) {}
JsonReader::JsonReader(SequentialReader* file) : file_(file), budget_(INT64_MAX) {}

int JsonReader::Peek() {
  if (!ok_) return -1;
  if (file_ != nullptr) return file_->Peek();
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

int JsonReader::Get() {
  int c = Peek();
  if (c < 0) return -1;
  if (++taken_ > budget_) {
    ok_ = false;
    return -1;
  }
  if (file_ != nullptr) file_->Get();
  else ++pos_;
  return c;
}

bool JsonReader::Fail() {
  ok_ = false;
  return false;
}

void JsonReader::SkipBlanks() {
  for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) Get();
}

bool JsonReader::Expect(char c) {
  SkipBlanks();
  if (Peek() != static_cast<unsigned char>(c)) return Fail();
  Get();
  return true;
}

bool JsonReader::BeginObject() {
  if (!Expect('{')) return false;
  started_.push_back(false);
  return true;
}

bool JsonReader::BeginArray() {
  if (!Expect('[')) return false;
  started_.push_back(false);
  return true;
}

bool JsonReader::NextMember(std::string* key) {
  if (!ok_ || started_.empty()) return Fail();
  SkipBlanks();
  if (Peek() == '}') {
    Get();
    started_.pop_back();
    return false;
  }
  if (started_.back() && !Expect(',')) return false;
  started_.back() = true;
  SkipBlanks();
  key->clear();
  if (Peek() != '"' || !ParseString(key)) return Fail();
  return Expect(':');
}

bool JsonReader::NextItem() {
  if (!ok_ || started_.empty()) return Fail();
  SkipBlanks();
  if (Peek() == ']') {
    Get();
    started_.pop_back();
    return false;
  }
  if (started_.back() && !Expect(',')) return false;
  started_.back() = true;
  return true;
}

bool JsonReader::ReadValue(JsonValue* value, int64_t max_bytes) {
  *value = JsonValue{};
  budget_ = max_bytes > INT64_MAX - taken_ ? INT64_MAX : taken_ + max_bytes;
  bool read = ok_ && ParseValue(value, 0);
  budget_ = INT64_MAX;
  return read || Fail();
}

bool JsonReader::AtEnd() {
  SkipBlanks();
  return ok_ && Peek() < 0 && (file_ == nullptr || !file_->failed());
}

bool JsonReader::Literal(std::string_view word) {
  for (char c : word) {
    if (Get() != static_cast<unsigned char>(c)) return false;
  }
  return true;
}

bool JsonReader::ParseValue(JsonValue* v, int depth) {
  if (depth > kMaxDepth) return false;
  SkipBlanks();
  int c = Peek();
  if (c == '{') return ParseObject(v, depth);
  if (c == '[') return ParseArray(v, depth);
  if (c == '"') {
    v->type = JsonValue::Type::kString;
    return ParseString(&v->text);
  }
  if (c == 't') {
    v->type = JsonValue::Type::kBool;
    v->boolean = true;
    return Literal("true");
  }
  if (c == 'f') {
    v->type = JsonValue::Type::kBool;
    return Literal("false");
  }
  if (c == 'n') {
    v->type = JsonValue::Type::kNull;
    return Literal("null");
  }
  return ParseNumber(v);
}

bool JsonReader::ParseObject(JsonValue* v, int depth) {
  v->type = JsonValue::Type::kObject;
  Get();  // the "{"
  SkipBlanks();
  if (Peek() == '}') {
    Get();
    return true;
  }
  for (;;) {
    SkipBlanks();
    std::string key;
    if (Peek() != '"' || !ParseString(&key)) return false;
    SkipBlanks();
    if (Get() != ':') return false;
    JsonValue member;
    if (!ParseValue(&member, depth + 1)) return false;
    v->members.emplace_back(std::move(key), std::move(member));
    SkipBlanks();
    int c = Get();
    if (c == ',') continue;
    return c == '}';
  }
}

bool JsonReader::ParseArray(JsonValue* v, int depth) {
  v->type = JsonValue::Type::kArray;
  Get();  // the "["
  SkipBlanks();
  if (Peek() == ']') {
    Get();
    return true;
  }
  for (;;) {
    JsonValue item;
    if (!ParseValue(&item, depth + 1)) return false;
    v->items.push_back(std::move(item));
    SkipBlanks();
    int c = Get();
    if (c == ',') continue;
    return c == ']';
  }
}

bool JsonReader::Hex4(uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = Get();
    v <<= 4;
    if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
    else return false;
  }
  *value = v;
  return true;
}

bool JsonReader::ParseString(std::string* out) {
  Get();  // the opening quote
  for (;;) {
    int c = Get();
    if (c < 0 || c < 0x20) return false;
    if (c == '"') return true;
    if (c != '\\') {
      *out += char(c);
      continue;
    }
    int e = Get();
    // A high surrogate whose low half follows as the next escape.
    uint32_t pending = 0;
    for (;;) {
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (pending != 0) {
            if (cp >= 0xDC00 && cp < 0xE000) {
              AppendUtf8(out, 0x10000 + ((pending - 0xD800) << 10) + (cp - 0xDC00));
              pending = 0;
              break;
            }
            AppendUtf8(out, 0xFFFD);
            pending = 0;
          }
          if (cp >= 0xD800 && cp < 0xDC00 && Peek() == '\\') {
            pending = cp;
            break;
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
      if (pending == 0) break;
      Get();  // the backslash of the next escape
      e = Get();
      if (e != 'u') {
        AppendUtf8(out, pending);
        pending = 0;
      }
    }
  }
}

bool JsonReader::ParseNumber(JsonValue* v) {
  std::string literal;
  if (Peek() == '-') literal += char(Get());
  bool digits = false, whole = true;
  for (int c = Peek(); c >= 0 && literal.size() < 64; c = Peek()) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
      whole = false;
    } else {
      break;
    }
    literal += char(Get());
  }
  if (!digits) return false;
  char* end = nullptr;
  v->type = JsonValue::Type::kNumber;
  v->number = std::strtod(literal.c_str(), &end);
  if (end == nullptr || *end != '\0') return false;
  if (whole && literal.size() <= 18) {
    v->integer = std::strtoll(literal.c_str(), nullptr, 10);
  } else if (std::isfinite(v->number) && std::fabs(v->number) < 9e18) {
    v->integer = int64_t(v->number);
  }
  return true;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const auto& m : members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

int64_t JsonValue::IntegerOr(std::string_view key, int64_t fallback) const {
  const JsonValue* v = Find(key);
  if (v == nullptr) return fallback;
  if (v->type == Type::kNumber) return v->integer;
  if (v->type == Type::kBool) return v->boolean ? 1 : 0;
  return fallback;
}

bool ParseJson(std::string_view text, JsonValue* value) {
  JsonReader reader(text);
  return reader.ReadValue(value) && reader.AtEnd();
}

}  // namespace tools
