// Template values from JSON, for the contexts that come as JSON files (zorvik-cli render,
// tables of template cases). Header-only, so that the library itself needs no JSON
// reader: whoever includes it links nlohmann_json.
//
// null is None, numbers are integers (of any size) or floats, objects keep the key order
// of the file, as a row's context keeps its column order.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "office/jinja/big_integer.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

inline Value value_of_json(const nlohmann::ordered_json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null:
      return Value::none();
    case nlohmann::json::value_t::boolean:
      return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return Value::integer(*BigInteger::parse(std::to_string(json.get<std::uint64_t>())));
    case nlohmann::json::value_t::number_float:
      return Value(json.get<double>());
    case nlohmann::json::value_t::string:
      return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      List list;
      list.reserve(json.size());
      for (const auto& item : json) list.push_back(value_of_json(item));
      return Value(std::move(list));
    }
    case nlohmann::json::value_t::object: {
      Object object;
      object.reserve(json.size());
      for (const auto& [key, item] : json.items()) object.set(key, value_of_json(item));
      return Value(std::move(object));
    }
    default:
      return Value();
  }
}

}  // namespace zorvik::jinja
