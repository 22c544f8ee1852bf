/*
 * Looks up launcher texts by key in a table chosen by the device's system language. GetString asks
 * Dict, which on first use gets the path from TablePath, loads the resource and has ParseTable
 * turn it into the map held in _dict. A kept table is returned without checking the language
 * again, so a language change shows only after Reset. Failures never reach GetString's caller as a
 * null: it gets a placeholder naming the key.
 */
#include "launcher/ui/Multilanguage.h"

#include <exception>
#include <map>
#include <vector>

#include "data/util/JsonHelper.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/EngineLog.h"

namespace OrvelHybrid {

std::optional<Multilanguage::Table>& Multilanguage::_dict() {
  static std::optional<Table> dict;
  return dict;
}

std::string Multilanguage::ResName() {
  return ResName(player::DeviceFacts::Current().systemLanguage);
}

std::string Multilanguage::ResName(const std::string& systemLanguage) {
  // "Chinese" and "ChineseSimplified" share one table; only "ChineseTraditional" has its own.
  static const std::map<std::string, std::string> names = {
      {"Arabic", "string_ar"},
      {"Chinese", "string_zh_CN"},
      {"ChineseSimplified", "string_zh_CN"},
      {"ChineseTraditional", "string_tw"},
      {"Dutch", "string_nl"},
      {"French", "string_fr"},
      {"German", "string_de"},
      {"Indonesian", "string_id"},
      {"Italian", "string_it"},
      {"Japanese", "string_jp"},
      {"Korean", "string_kr"},
      {"Portuguese", "string_pt"},
      {"Russian", "string_ru"},
      {"Spanish", "string_es"},
      {"Thai", "string_th"},
      {"Vietnamese", "string_vi"},
  };
  auto it = names.find(systemLanguage);
  return it == names.end() ? "string_en" : it->second;
}

const Multilanguage::Table* Multilanguage::Dict() {
  auto& dict = _dict();
  if (dict) return &*dict;
  const std::string path = TablePath();
  std::optional<std::string> resource = player::BuildResources::LoadText(path);
  // Nothing is stored or logged here, so the next call tries the resource again.
  if (!resource) return nullptr;
  try {
    dict = ParseTable(*resource);
  } catch (const std::exception& e) {
    // Left empty, so that a half-usable table is never served and the next call parses afresh.
    dict.reset();
    player::EngineLog::Exception("text table " + path + " could not be read: " + e.what());
  }
  resource.reset();
  return dict ? &*dict : nullptr;
}

std::string Multilanguage::TablePath() {
  return "Text/" + ResName();
}

Multilanguage::Table Multilanguage::ParseTable(const std::string& text) {
  Table table;
  for (const auto& pair : OrvelHot::JsonHelper::GetJsonArrays<std::string>(text)) {
    // An entry with fewer than two strings makes at() throw, which discards the whole table, not
    // just that entry; strings after the second are ignored.
    table[pair.at(0)] = pair.at(1);  // a later pair replaces an earlier one of the same key
  }
  return table;
}

std::string Multilanguage::GetString(const std::string& name) {
  if (const Table* table = Dict()) {
    auto it = table->find(name);
    if (it != table->end()) return it->second;
  }
  return "missing multi-language text '" + name + "'";
}

void Multilanguage::Reset() {
  _dict().reset();
}

}  // namespace OrvelHybrid
