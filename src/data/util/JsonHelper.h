#pragma once
// JSON arrays through the object reader and writer of plain records. Element types are anything
// nlohmann::json converts: numbers, texts, and records that declare their fields with
// ORVEL_JSON_RECORD (fields are read by member name; an absent member keeps the value that a
// default-made record has; unknown members are ignored; written in declaration order). Numbers
// are read checked (JsonRead.h): one the field or element cannot hold is refused, never cast.
// Stateless; safe on any thread.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/util/JsonRead.h"

// Declares the JSON fields of a record; place it in the record's namespace after the record. The
// ordered_json writer keeps the fields in declaration order.
#define ORVEL_JSON_RECORD(Type, ...)                                                          \
  inline void to_json(nlohmann::json& nlohmann_json_j, const Type& nlohmann_json_t) {         \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                  \
  }                                                                                           \
  inline void to_json(nlohmann::ordered_json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                  \
  }                                                                                           \
  inline void from_json(const nlohmann::json& nlohmann_json_j, Type& nlohmann_json_t) {       \
    const Type nlohmann_json_default_obj{};                                                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ORVEL_JSON_FROM_WITH_DEFAULT, __VA_ARGS__))      \
  }
// One field of ORVEL_JSON_RECORD's reader.
#define ORVEL_JSON_FROM_WITH_DEFAULT(v1) \
  ::OrvelHot::ReadJsonField(nlohmann_json_j, #v1, nlohmann_json_t.v1, nlohmann_json_default_obj.v1);

namespace OrvelHot {

class JsonHelper {
 public:
  // Carries an array through the object-only reader.
  template <typename T>
  struct Wrapper {
    std::vector<T> array;
  };

  // Reads `json`, a JSON array of values that map to T, as {"array": json}. Reader failures
  // (nlohmann::json::exception) go to the caller.
  template <typename T>
  static std::vector<T> GetJsonArray(std::string_view json) {
    std::string text = "{\"array\": ";
    text.append(json).append("}");
    return nlohmann::json::parse(text).get<Wrapper<T>>().array;
  }

  // Reads an outer array of flat arrays, such as [[1,2],[3]], one inner array at a time. Inner
  // arrays may hold no "]" inside texts and no further nesting. Any failure (an inner array
  // without its "]", a reader error, no inner array at all) gives an empty result.
  template <typename T>
  static std::vector<std::vector<T>> GetJsonArrays(std::string_view json) {
    try {
      std::vector<std::vector<T>> out;
      std::size_t start = json.find('[', 1);
      if (json.empty() || start == std::string_view::npos) throw std::invalid_argument("no inner array");
      while (start != std::string_view::npos) {
        std::size_t end = json.find(']', start);
        if (end == std::string_view::npos) {
          throw std::invalid_argument("Error start in index: " + std::to_string(start));
        }
        out.push_back(GetJsonArray<T>(json.substr(start, end - start + 1)));
        start = json.find('[', end);
      }
      return out;
    } catch (const std::exception&) {
      return {};
    }
  }

  // "[" + the JSON form of each element, joined by "," without spaces + "]".
  template <typename T>
  static std::string ToJsonArray(const std::vector<T>& array) {
    std::string out = "[";
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out += ',';
      out += nlohmann::ordered_json(array[i]).dump();
    }
    out += ']';
    return out;
  }
};

template <typename T>
void to_json(nlohmann::json& j, const JsonHelper::Wrapper<T>& w) {
  j = nlohmann::json{{"array", w.array}};
}

template <typename T>
void from_json(const nlohmann::json& j, JsonHelper::Wrapper<T>& w) {
  ReadJsonValue(j.at("array"), w.array);
}

}  // namespace OrvelHot
