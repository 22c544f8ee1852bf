/*
 * Builds a change list from loose arrays or from ready collections, renders it as text and
 * declares its fields for the serialiser. The collections are held by shared pointers that may be
 * null, a state the text form refuses.
 */
#include "data/changelist/ChangeList.h"

#include <stdexcept>

#include "data/changelist/ChangeListLibrary.h"

namespace ChangeList {

// All three collections are created even when the arrays are null, so Desc finds none missing on a
// list fresh from here.
ChangeList::ChangeList(std::optional<std::string> pf, std::optional<std::string> pt, TextArray cfo,
                       TextArray cfi, TextArray d, TextArray m)
    : PathFrom(std::move(pf)),
      PathTo(std::move(pt)),
      Create(std::make_shared<FileCollection>(std::move(cfo), std::move(cfi), std::nullopt)),
      Delete(std::make_shared<FileCollection>(std::nullopt, std::move(d), std::nullopt)),
      Modify(std::make_shared<FileCollection>(std::nullopt, std::move(m), std::nullopt)) {}

// Stores the pointers unchecked: a null stays null, and a collection the caller still holds is
// shared, so later edits show on both sides.
ChangeList::ChangeList(std::optional<std::string> pf, std::optional<std::string> pt,
                       std::shared_ptr<FileCollection> c, std::shared_ptr<FileCollection> d,
                       std::shared_ptr<FileCollection> m)
    : PathFrom(std::move(pf)),
      PathTo(std::move(pt)),
      Create(std::move(c)),
      Delete(std::move(d)),
      Modify(std::move(m)) {}

std::string ChangeList::Desc() const {
  if (!Create || !Delete || !Modify) throw std::logic_error("ChangeList.Desc: a file collection is missing");
  return "Create " + Create->Desc() + "\nDelete " + Delete->Desc() + "\nModify " + Modify->Desc();
}

const RecordDeclaration<ChangeList>& ChangeList::Record() {
  // Built once, on the first call; later calls return the same object.
  static const RecordDeclaration<ChangeList> declaration(
      "ChangeList.ChangeList", kGlobalBaseLibrary,
      {Field<&ChangeList::PathFrom>("PathFrom"), Field<&ChangeList::PathTo>("PathTo"),
       Field<&ChangeList::Create>("Create"), Field<&ChangeList::Delete>("Delete"),
       Field<&ChangeList::Modify>("Modify")});
  return declaration;
}

}  // namespace ChangeList
