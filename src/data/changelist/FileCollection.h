#pragma once
// A set of files taking part in a change between two folders: the folders concerned, the file
// paths and the file extensions. A serialisable record ("ChangeList.FileCollection" of library
// "GlobalBase"); each array may be null, which differs from an empty one, and so may each entry,
// which differs from "". Entries read from a stream share the stream's one copy of each text. A
// plain value; not synchronised.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/changelist/RecordType.h"
#include "data/changelist/SharedText.h"

namespace ChangeList {

using TextArray = std::optional<std::vector<SharedText>>;

class FileCollection {
 public:
  FileCollection() = default;
  FileCollection(TextArray fo, TextArray fi, TextArray e)
      : Folders(std::move(fo)), Files(std::move(fi)), Extensions(std::move(e)) {}

  // "Folders:\n\t{0}\nFiles:\n\t{1}\nExtensions:\n\t{2}", each array joined with "\n\t"; a
  // null array or entry is shown as nothing.
  std::string Desc() const;

  // Appends each entry of `files`, in order, that `Files` does not hold yet (exact comparison;
  // repeats within `files` are dropped too; a null entry equals only a null entry). Entries
  // already present keep their place, repeats among them included. An empty `files` changes
  // nothing, so a null `Files` stays null.
  void AddFiles(std::span<const SharedText> files);

  static const RecordDeclaration<FileCollection>& Record();

  TextArray Folders;
  TextArray Files;
  TextArray Extensions;
};

}  // namespace ChangeList
