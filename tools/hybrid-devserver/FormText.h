// Text helpers for what arrives in requests: URL-encoded forms and query strings, and the
// one-line form in which the server logs them. Pure functions; any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hybrid_devserver {

// One name/value pair of a form or query, decoded, in the order received.
using FormField = std::pair<std::string, std::string>;

// Percent-decodes one form or query component. A "%" not followed by two hex digits stays as
// it is (the launcher appends values verbatim, so such text does arrive). With plusIsSpace, "+"
// becomes a space, as in the URL-encoded form encoding.
std::string DecodeComponent(std::string_view text, bool plusIsSpace);

// Splits an "a=1&b=2" text into decoded fields. Empty pieces are skipped; a piece without "="
// is a field with an empty value.
std::vector<FormField> ParseForm(std::string_view text);

// The query text with the value of every field whose decoded name is secretName replaced by
// "***", so that the text can be logged. Everything else is kept byte for byte.
std::string MaskSecretFields(std::string_view query, std::string_view secretName);

// The text with control characters written as \xNN, so that one request gives one log line.
std::string OneLine(std::string_view text);

}  // namespace hybrid_devserver
