#pragma once
// The code-image loader: registers metadata images for already compiled code and loads code
// images as executable code. What is loaded stays loaded for the life of the process.
//
// Safety. A code image is native code that came out of the hybrid data, which the launcher
// downloads. Loading it is acceptable only because every byte was checked before it reaches this
// loader: the stored form against the manifest's MD5 before decryption and, where the flow asks
// for it, the plain form after decryption. This loader does not authenticate images; it only
// refuses bytes that are not a shared object for this machine, by their ELF header (magic, 64-bit
// class, little-endian, current version, type ET_DYN, machine EM_X86_64 or EM_AARCH64 as the
// player was built, a program header table inside the bytes) before anything is mapped.
//
// Code images on the desktop: the bytes are written to an anonymous in-memory file
// (memfd_create) and opened with dlopen("/proc/self/fd/N"); then the image's entry point
// (CodeImageAbi.h) is called once. The in-memory file stays open with the image, so that its
// /proc path is never reused for another image. Metadata images: MetadataImage.h.
//
// Called on the main thread (the registry is locked, so other threads are safe too).
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "player/ProjectError.h"

namespace player {

class CodeImageError : public ErrorOf<std::runtime_error> {
 public:
  explicit CodeImageError(const std::string& message) : ErrorOf(ErrorKind::CodeImage, message) {}
};

class CodeImageLoader {
 public:
  // Modes of LoadMetadataForAOTAssembly. Superset mode: the image may be a superset of the
  // compiled code's own metadata. It is the only mode this loader offers.
  static constexpr int kSuperSetMode = 1;

  // Result codes of LoadMetadataForAOTAssembly.
  static constexpr int kOk = 0;
  static constexpr int kInvalidImage = 2;       // not an intact metadata image (MetadataImage.h)
  static constexpr int kUnsupportedMode = 3;    // a mode other than kSuperSetMode
  static constexpr int kConflictingImage = 4;   // an image of that name with other contents is registered
  static constexpr int kAlreadyRegistered = 5;  // this very image is registered already

  static int LoadMetadataForAOTAssembly(std::span<const std::uint8_t> bytes, int mode);
  static bool IsMetadataRegistered(const std::string& imageName);

  // Loads the code image and runs its entry. Throws CodeImageError when the bytes are not a
  // shared object for this machine, the image cannot be loaded or has no entry, or the entry
  // fails (an image whose entry ran stays loaded even then). `imageName` is handed to the entry
  // (default "code image <n>").
  static void LoadCodeImage(std::span<const std::uint8_t> bytes, const std::string& imageName = "");
  static std::size_t LoadedCodeImageCount();

  // Throws CodeImageError naming the first ELF header field that does not fit this machine.
  static void CheckElfHeader(std::span<const std::uint8_t> bytes);
  // The same rule for a shared object of the ELF machine `machine` (EM_X86_64, EM_AARCH64): the
  // content tool checks images for the player they are published for with it.
  static void CheckElfHeader(std::span<const std::uint8_t> bytes, std::uint16_t machine);
  // The ELF machine of this player's code images; EM_NONE (0) where none load.
  static std::uint16_t ThisMachine();
};

}  // namespace player
