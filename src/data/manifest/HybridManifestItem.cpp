/*
 * Declares the serialised form of one item, with its type name, library and two named fields, as a
 * static built on first use.
 */
#include "data/manifest/HybridManifestItem.h"

namespace OrvelHybrid {

const ChangeList::RecordDeclaration<HybridManifestItem>& HybridManifestItem::Record() {
  static const ChangeList::RecordDeclaration<HybridManifestItem> declaration(
      "OrvelHybrid.HybridManifestItem", kOrvelHybridLibrary,
      {ChangeList::Field<&HybridManifestItem::_start>("_start"),
       ChangeList::Field<&HybridManifestItem::_length>("_length")});
  return declaration;
}

}  // namespace OrvelHybrid
