/*
 * Reads the SSO answer into a struct of defaults and renders it as one line of text. Parse passes
 * the scalar members through Take and handles the URL list itself, because a list of the wrong
 * type is ignored while a scalar that does not fit fails the answer.
 */
#include "launcher/start/SsoAnswer.h"

#include <nlohmann/json.hpp>

#include "data/util/Format.h"
#include "data/util/JsonRead.h"

namespace OrvelHybrid {

std::string HybridStartRespondObject::Print() const {
  std::string list;
  if (bd_url_list && !bd_url_list->empty()) {
    for (std::size_t i = 0; i < bd_url_list->size(); ++i) list += (i ? "," : "") + (*bd_url_list)[i];
  } else {
    list = "[EMPTY]";
  }
  return OrvelHot::Format("action={0} succ={1} err={2} err_t={3} bundleUrlList={4}", action, succ, err, err_t,
                          list);
}

namespace {
// Numbers are read checked: one out of range for its field (l_bg as 1e300) fails the answer.
template <class T>
void Take(const nlohmann::json& json, const char* name, T& field) {
  auto it = json.find(name);
  // An explicit null counts as absent and leaves the default in place.
  if (it != json.end() && !it->is_null()) OrvelHot::ReadJsonValue(*it, field);
}
}  // namespace

std::optional<HybridStartRespondObject> HybridStartRespondObject::Parse(const std::string& text) {
  nlohmann::json json = nlohmann::json::parse(text);  // not JSON: throws, and the check fails
  if (!json.is_object()) return std::nullopt;
  HybridStartRespondObject answer;
  Take(json, "action", answer.action);
  Take(json, "succ", answer.succ);
  Take(json, "err", answer.err);
  Take(json, "err_t", answer.err_t);
  Take(json, "l_bg", answer.l_bg);
  auto list = json.find("bd_url_list");
  // Anything but an array leaves the list unset, which Print shows as "[EMPTY]", just like an
  // empty array.
  if (list != json.end() && list->is_array()) {
    std::vector<std::string> urls;
    // An entry that is no string becomes an empty one, so later entries keep their index:
    // ["a",5,"b"] gives "a", "", "b".
    for (const auto& entry : *list)
      urls.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
    answer.bd_url_list = std::move(urls);
  }
  return answer;
}

}  // namespace OrvelHybrid
