#pragma once
// What the Lua manager does with the text of every failed Lua call (message and traceback):
// it writes "FireBaseAnalytics.SupportFirebase" and "True" or "False" (the bridge's crash-report
// switch) to the engine log, and only while the switch is on goes further: the text and its title
// to the engine log, the text to the crash reporter's log, and an exception recorded there under
// the title. A switch, reporter or log that throws is caught here; the Lua call's caller never
// sees it. Main thread only.
#include <string>

class LuaErrorHandler {
 public:
  // The first line of a null-reference error raised on line 4 of a chunk whose name starts with a
  // line break (the generic wrapper's chunk) starts with this.
  static constexpr const char* NULL_REFERENCE_MARKER = "[string \"...\"]:4: System.NullReferenceException";

  void operator()(const std::string& errorText) const;

  // The title reports are grouped by: the text's first line; for a null-reference error (the
  // marker above) the first of the following lines that end in a line feed holding
  // "in function `" (not followed by a second grave accent) and neither "__index" nor
  // "GlobalFunction", when there is one.
  static std::string Title(const std::string& errorText);
};
