// Values of the template language: what a context holds and what expressions produce.
//
// A Value is undefined (a name the context lacks), none, a boolean, an integer (one
// beyond 64 bits held as a BigInteger, big_integer.h), a float, a string (UTF-8), a list, an object
// (string keys in insertion order) or a macro. Lists, objects and macros are shared immutable
// nodes, so copying a Value is cheap.
//
// A string may be marked as markup: text that is already in its output form (what a
// macro rendered, what an escaping filter produced). It is a string in every other
// respect; printing it bypasses the emit hook and escaping it again leaves it as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvik::jinja {

class Value;
class BigInteger;
using List = std::vector<Value>;

// String-keyed mapping that keeps insertion order. set() replaces an existing key in place.
// A few keys are searched one by one; past kIndexedFrom keys (a row of a sheet thousands
// of columns wide) a hash index finds them, so building and reading stay linear.
class Object {
 public:
  void set(std::string key, Value value);
  const Value* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Defined after Value, which the entries need complete.
  std::size_t size() const;
  bool empty() const;
  void reserve(std::size_t n);
  const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

  static constexpr std::size_t kIndexedFrom = 32;

 private:
  std::size_t slot_of(std::string_view key) const;  // the index slot for key (indexed form)
  void rebuild_index();

  std::vector<std::pair<std::string, Value>> entries_;
  // Open addressing over entries_: each slot holds an entry's position + 1, or 0 when
  // free; a power of two at least twice the entries. Empty below kIndexedFrom entries.
  std::vector<std::uint32_t> index_;
};

// The render under way on this thread (0: none), which every list and object records when
// it is built: a method may change in place only what its own render built (mutation.h).
extern thread_local constinit std::uint64_t building_render;

// A list or an object as a Value holds it, with the render that built it.
template <typename T>
struct Built : T {
  explicit Built(T&& value) : T(std::move(value)) {}
  std::uint64_t render = building_render;
};

// A callable value: a macro, the body of a call block passed to a macro as `caller`, or
// a helper object of the language (joiner(), cycler()). What a macro runs is the
// renderer's business; a value only carries it and its name.
struct Callable {
  explicit Callable(std::string name) : name(std::move(name)) {}
  virtual ~Callable() = default;
  std::string name;
};

class Value {
 public:
  struct Undefined {};
  enum class Type { Undefined, None, Bool, Int, Float, String, List, Object, Macro, BigInt };

  Value() = default;  // undefined
  static Value none() {
    Value v;
    v.data_ = nullptr;
    return v;
  }
  Value(bool b) : data_(b) {}
  Value(int i) : data_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : data_(i) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(List list)
      : data_(std::shared_ptr<const List>(std::make_shared<Built<List>>(std::move(list)))) {}
  Value(Object object)
      : data_(std::shared_ptr<const Object>(std::make_shared<Built<Object>>(std::move(object)))) {}
  Value(std::shared_ptr<const Callable> callable) : data_(std::move(callable)) {}
  // An integer of any size: a plain integer when it fits in 64 bits.
  static Value integer(const BigInteger& value);
  static Value markup(std::string text) {
    Value v(std::move(text));
    v.markup_ = true;
    return v;
  }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_undefined() const { return type() == Type::Undefined; }
  bool is_none() const { return type() == Type::None; }
  bool is_string() const { return type() == Type::String; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_int() const { return type() == Type::Int; }
  bool is_float() const { return type() == Type::Float; }
  bool is_list() const { return type() == Type::List; }
  bool is_object() const { return type() == Type::Object; }
  bool is_macro() const { return type() == Type::Macro; }
  bool is_big_int() const { return type() == Type::BigInt; }
  // An integer of any size (not a boolean).
  bool is_integer() const { return is_int() || is_big_int(); }
  bool is_markup() const { return markup_; }
  // Booleans count as numbers, as they do in arithmetic.
  bool is_number() const { return is_bool() || is_int() || is_float() || is_big_int(); }

  bool as_bool() const { return std::get<bool>(data_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const List& as_list() const { return *std::get<std::shared_ptr<const List>>(data_); }
  const Object& as_object() const { return *std::get<std::shared_ptr<const Object>>(data_); }
  const Callable& as_macro() const { return *std::get<std::shared_ptr<const Callable>>(data_); }
  const BigInteger& as_big_int() const {
    return *std::get<std::shared_ptr<const BigInteger>>(data_);
  }
  // The integer (a boolean as 0 or 1) as a BigInteger, whatever its size.
  BigInteger to_big_int() const;
  const std::shared_ptr<const Callable>& macro_pointer() const {
    return std::get<std::shared_ptr<const Callable>>(data_);
  }

 private:
  // The flag lives in the variant's tail padding: a Value stays as small as the variant.
  [[no_unique_address]] std::variant<Undefined, std::nullptr_t, bool, std::int64_t, double,
                                     std::string, std::shared_ptr<const List>,
                                     std::shared_ptr<const Object>, std::shared_ptr<const Callable>,
                                     std::shared_ptr<const BigInteger>>
      data_;
  bool markup_ = false;  // a string in its output form
};

inline std::size_t Object::size() const {
  return entries_.size();
}
inline bool Object::empty() const {
  return entries_.empty();
}
inline void Object::reserve(std::size_t n) {
  entries_.reserve(n);
}

// The text {{ value }} prints: strings as they are, integers in decimal, floats in the
// shortest form that reads back the same value and always with a fraction or an exponent
// ("1.0", "1e+16"), True/False, None, lists and objects in literal form (['a', 1]), a
// macro as <Macro 'name'>, and nothing for undefined.
std::string to_text(const Value& value);
void append_text(std::string& out, const Value& value);
// As append_text, but stops and returns false as soon as `out` would grow beyond
// `max_size` bytes: the items of a list may share their parts, so that a small list
// prints far longer than it is. `out` then holds part of the text.
bool append_text_within(std::string& out, const Value& value, std::size_t max_size);

// The literal form of a value as it appears inside a printed list: strings quoted.
std::string repr(const Value& value);

// repr() cut short after about `max_size` bytes (with "…"), for messages.
std::string short_repr(const Value& value, std::size_t max_size = 200);

// Shortest round-trip text of a float, always with a fraction or an exponent.
std::string format_float(double value);

// False for undefined, none, false, zero, the empty string, list and object.
// Macros are true.
bool truthy(const Value& value);

// Equality: numbers (booleans included) by value across int and float; strings, lists and
// objects by content; macros by identity; undefined equals only undefined. Never fails.
bool equals(const Value& a, const Value& b);

// Ordering: negative, zero or positive; nullopt when the two are not ordered (a string
// against a number, undefined, none, objects). Strings compare by code point, lists
// element by element.
std::optional<int> compare(const Value& a, const Value& b);

// Keys of objects are text. A dict literal may also have a number, a truth value or None
// as a key ({1: 'a'}); object_key() keeps such a key as its literal form behind a byte
// that text never starts with, and key_value() gives the key back as it was written, for
// printing and iterating. object_key() throws Failure for a list or an object.
inline constexpr char kValueKeyMark = '\x01';
std::string object_key(const Value& key);
Value key_value(std::string_view key);
// The entry of `object` under `key` (any value), or null.
const Value* find_key(const Object& object, const Value& key);

// The name of a value's type for messages ("строка", "целое число", ...).
const char* type_name(const Value& value);

}  // namespace zorvik::jinja
