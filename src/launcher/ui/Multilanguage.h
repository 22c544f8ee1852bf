#pragma once
// The launcher's texts in the player's language. The text table for the device's system language
// is the build's text resource "Text/" + ResName(): a JSON array of [key, text] pairs. It is
// loaded on first use and kept for the process; a table that could not be loaded is tried again
// on the next use. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <unordered_map>

namespace OrvelHybrid {

class Multilanguage {
 public:
  using Table = std::unordered_map<std::string, std::string>;

  // The keys the launcher's own dialogs use; every table must hold them.
  static constexpr std::array<const char*, 5> LauncherKeys = {"connect_fail", "TryAgain", "ClientError",
                                                              "ContactOfficial", "yes"};
  // The text of the dialog that refuses a release whose statement does not verify; the tables
  // must hold it when the build configures a release key.
  static constexpr const char* ReleaseRefusedKey = "release_refused";

  // The resource name for the current system language (player::DeviceFacts).
  static std::string ResName();
  // The resource name for a system language name such as "German" or "ChineseTraditional";
  // "string_en" for every language without a table of its own.
  static std::string ResName(const std::string& systemLanguage);
  // The text table, loading it on first use; nullptr while none can be loaded.
  static const Table* Dict();
  // The text under `name`, or "missing multi-language text '<name>'" when there is none
  // (also while no table can be loaded).
  static std::string GetString(const std::string& name);
  // The resource path of the table for the current system language: "Text/" + ResName().
  static std::string TablePath();
  // The table in a resource's text ([key, text] pairs; a later pair replaces an earlier one of the
  // same key); throws when the text is not such a list.
  static Table ParseTable(const std::string& text);

  // Forgets the loaded table (tests switch languages and resource folders).
  static void Reset();

 private:
  static std::optional<Table>& _dict();
};

}  // namespace OrvelHybrid
