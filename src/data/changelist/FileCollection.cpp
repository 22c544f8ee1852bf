/*
 * Renders the three arrays as text, merges new file entries into the list without adding repeats,
 * and declares the fields for the serialiser.
 */
#include "data/changelist/FileCollection.h"

#include <algorithm>

#include "data/changelist/ChangeListLibrary.h"

namespace ChangeList {

namespace {

std::string Join(const TextArray& items) {
  std::string out;
  // Null and empty arrays both give "", so the text cannot tell them apart.
  if (!items) return out;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (i > 0) out += "\n\t";
    out += *(*items)[i];
  }
  return out;
}

}  // namespace

std::string FileCollection::Desc() const {
  return "Folders:\n\t" + Join(Folders) + "\nFiles:\n\t" + Join(Files) + "\nExtensions:\n\t" +
         Join(Extensions);
}

void FileCollection::AddFiles(std::span<const SharedText> files) {
  if (files.empty()) return;
  std::vector<SharedText> result = Files.value_or(std::vector<SharedText>());
  // The search covers entries appended by this loop too: [a] with [b, a, b] gives [a, b]. Each
  // entry scans the whole list, so large merges cost quadratic time.
  for (const auto& file : files)
    if (std::find(result.begin(), result.end(), file) == result.end()) result.push_back(file);
  Files = std::move(result);
}

const RecordDeclaration<FileCollection>& FileCollection::Record() {
  static const RecordDeclaration<FileCollection> declaration(
      "ChangeList.FileCollection", kGlobalBaseLibrary,
      {Field<&FileCollection::Folders>("Folders"), Field<&FileCollection::Files>("Files"),
       Field<&FileCollection::Extensions>("Extensions")});
  return declaration;
}

}  // namespace ChangeList
