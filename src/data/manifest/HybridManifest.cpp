/*
 * Declares how a manifest is serialised: its type name, its library, and the fields, each pairing
 * a member with its stored name.
 */
#include "data/manifest/HybridManifest.h"

namespace OrvelHybrid {

const ChangeList::RecordDeclaration<HybridManifest>& HybridManifest::Record() {
  using ChangeList::Field;
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe, and the returned reference stays valid.
  static const ChangeList::RecordDeclaration<HybridManifest> declaration(
      "OrvelHybrid.HybridManifest", kOrvelHybridLibrary,
      {Field<&HybridManifest::_lengthIn>("_lengthIn"), Field<&HybridManifest::_hashIn>("_hashIn"),
       Field<&HybridManifest::_lengthOut>("_lengthOut"), Field<&HybridManifest::_hashOut>("_hashOut"),
       Field<&HybridManifest::_version>("_version"), Field<&HybridManifest::_metaItems>("_metaItems"),
       Field<&HybridManifest::_dataItems>("_dataItems")});
  return declaration;
}

}  // namespace OrvelHybrid
