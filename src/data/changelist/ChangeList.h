#pragma once
// A set of file changes between two folders: the files to create (with their folders), to delete
// and to modify. A serialisable record ("ChangeList.ChangeList" of library "GlobalBase"), used by
// the script layer and the build tooling. A plain value; not synchronised.
#include <memory>
#include <optional>
#include <string>

#include "data/changelist/FileCollection.h"
#include "data/changelist/RecordType.h"

namespace ChangeList {

class ChangeList {
 public:
  ChangeList() = default;
  // Create = (cfo, cfi, no extensions); Delete = (no folders, d, no extensions); Modify = (no
  // folders, m, no extensions); "no" meaning null.
  ChangeList(std::optional<std::string> pf, std::optional<std::string> pt, TextArray cfo, TextArray cfi,
             TextArray d, TextArray m);
  ChangeList(std::optional<std::string> pf, std::optional<std::string> pt, std::shared_ptr<FileCollection> c,
             std::shared_ptr<FileCollection> d, std::shared_ptr<FileCollection> m);

  // "Create {0}\nDelete {1}\nModify {2}" with the three collections' Desc. Throws
  // std::logic_error when a collection is missing.
  std::string Desc() const;

  static const RecordDeclaration<ChangeList>& Record();

  std::optional<std::string> PathFrom;
  std::optional<std::string> PathTo;
  std::shared_ptr<FileCollection> Create;
  std::shared_ptr<FileCollection> Delete;
  std::shared_ptr<FileCollection> Modify;
};

}  // namespace ChangeList
