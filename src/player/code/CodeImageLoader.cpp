/*
 * Registers metadata images by name and hash, and loads native code images from memory into the
 * process. LoadCodeImage checks the ELF header, copies the bytes to an in-memory file, opens that
 * with dlopen, settles the ABI version, records the image and then calls its entry with a context
 * of plain C callbacks. Through these the image reaches the engine log and, from ABI 2,
 * CodeImageInterfaces and ScriptHost. One mutex guards both the metadata map and the image list.
 * Failures before recording undo the load, while a failing entry leaves the image loaded.
 */
#include "player/code/CodeImageLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "player/EngineLog.h"
#include "player/Mutex.h"
#include "player/code/CodeImageAbi.h"
#include "player/code/CodeImageInterfaces.h"
#include "player/code/MetadataImage.h"
#include "player/scene/ScriptHost.h"

namespace player {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#else
constexpr std::uint16_t kThisMachine = EM_NONE;  // no code images on other machines
#endif

struct LoadedImage {
  std::string name;
  void* handle;
  // Stays open for as long as the image is recorded, so its number, and with it the /proc/self/fd
  // path given to dlopen, is not reused by a later image.
  int fd;
};

struct Registry {
  Mutex mutex;
  std::map<std::string, std::array<std::uint8_t, 32>> metadata GUARDED_BY(mutex);  // name -> body SHA-256
  std::vector<LoadedImage> images GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  static Registry* registry = new Registry;  // lives as long as the images it keeps
  return *registry;
}

// A level other than error or warning is logged as info, and null text gives a line with the
// prefix alone.
void LogFromImage(int level, const char* text) {
  const std::string line = std::string("[code image] ") + (text ? text : "");
  switch (level) {
    case HYBRID_CODE_IMAGE_LOG_ERROR:
      EngineLog::Error(line);
      break;
    case HYBRID_CODE_IMAGE_LOG_WARNING:
      EngineLog::Warning(line);
      break;
    default:
      EngineLog::Info(line);
      break;
  }
}

const void* GetInterface(const char* name) {
  return name ? CodeImageInterfaces::Find(name) : nullptr;
}

// Wraps the C function and its user pointer in a closure; user is passed back untouched, so it
// must stay valid for as long as the hook can run.
void AddEntryHook(void (*hook)(void* user), void* user) {
  if (!hook) return;
  ScriptHost::AddEntryHook([hook, user] { hook(user); });
}

std::string DlError() {
  const char* error = ::dlerror();
  return error ? error : "unknown error";
}

}  // namespace

int CodeImageLoader::LoadMetadataForAOTAssembly(std::span<const std::uint8_t> bytes, int mode) {
  if (mode != kSuperSetMode) return kUnsupportedMode;
  std::string why;
  auto image = MetadataImage::Parse(bytes, &why);
  if (!image) {
    EngineLog::Warning("metadata image refused: " + why);
    return kInvalidImage;
  }
  Registry& registry = GetRegistry();
  MutexLock lock(registry.mutex);
  // emplace leaves an existing entry alone, so the first hash for a name wins: the same body again
  // gives kAlreadyRegistered, a different one kConflictingImage.
  auto [it, added] = registry.metadata.emplace(image->imageName, image->bodySha256);
  if (added) return kOk;
  return it->second == image->bodySha256 ? kAlreadyRegistered : kConflictingImage;
}

bool CodeImageLoader::IsMetadataRegistered(const std::string& imageName) {
  Registry& registry = GetRegistry();
  MutexLock lock(registry.mutex);
  return registry.metadata.count(imageName) != 0;
}

std::uint16_t CodeImageLoader::ThisMachine() {
  return kThisMachine;
}

void CodeImageLoader::CheckElfHeader(std::span<const std::uint8_t> bytes) {
  CheckElfHeader(bytes, kThisMachine);
}

void CodeImageLoader::CheckElfHeader(std::span<const std::uint8_t> bytes, std::uint16_t machine) {
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) throw CodeImageError("not a code image: shorter than an ELF header");
  // Copied out because bytes need not be aligned for an Elf64_Ehdr.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    throw CodeImageError("not a code image: no ELF magic");
  if (header.e_ident[EI_CLASS] != ELFCLASS64) throw CodeImageError("not a code image: not 64-bit");
  if (header.e_ident[EI_DATA] != ELFDATA2LSB) throw CodeImageError("not a code image: not little-endian");
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
    throw CodeImageError("not a code image: unknown ELF version");
  if (header.e_type != ET_DYN) throw CodeImageError("not a code image: not a shared object");
  // EM_NONE is refused explicitly; otherwise a header whose machine is also EM_NONE would match on
  // an unsupported platform.
  if (machine == EM_NONE || header.e_machine != machine)
    throw CodeImageError("not a code image for ELF machine " + std::to_string(machine) + ": its machine is " +
                         std::to_string(header.e_machine));
  if (header.e_ehsize < sizeof header) throw CodeImageError("not a code image: ELF header size too small");
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr))
    throw CodeImageError("not a code image: no program header table");
  const std::uint64_t tableBytes = std::uint64_t{header.e_phnum} * header.e_phentsize;
  // Subtracting after the first test avoids the overflow that e_phoff + tableBytes could have.
  // With 600 bytes, e_phoff 64 and 10 entries of 56 bytes, 560 exceeds the remaining 536 and the
  // image is refused.
  if (header.e_phoff > bytes.size() || tableBytes > bytes.size() - header.e_phoff)
    throw CodeImageError("not a code image: program header table past the end");
}

void CodeImageLoader::LoadCodeImage(std::span<const std::uint8_t> bytes, const std::string& imageName) {
  CheckElfHeader(bytes);
  Registry& registry = GetRegistry();
  // Held while the image is mapped, released before its entry runs (which may call back in).
  UniqueLock lock(registry.mutex);
  // Unnamed images are numbered from the recorded count: "code image 1" when none is recorded yet.
  const std::string name =
      imageName.empty() ? "code image " + std::to_string(registry.images.size() + 1) : imageName;

  int fd = ::memfd_create("hybrid-code-image", MFD_CLOEXEC);
  if (fd < 0) throw CodeImageError("cannot make an in-memory file for " + name + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno.
      const std::string error = std::strerror(errno);
      ::close(fd);
      throw CodeImageError("cannot write " + name + " to memory: " + error);
    }
    done += static_cast<std::size_t>(n);
  }

  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
  // each image's symbols, such as the entry name they all export, out of other images' lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const std::string error = DlError();
    ::close(fd);
    throw CodeImageError("cannot load " + name + ": " + error);
  }
  void* symbol = ::dlsym(handle, HYBRID_CODE_IMAGE_ENTRY_NAME);
  if (!symbol) {
    // Nothing of the image ran yet (beyond its initialisers), so it can go again.
    ::dlclose(handle);
    ::close(fd);
    throw CodeImageError(name + " has no entry " HYBRID_CODE_IMAGE_ENTRY_NAME);
  }
  // The context version the image was built for; an image without the symbol predates it.
  std::uint32_t abi = 1;
  if (void* declared = ::dlsym(handle, HYBRID_CODE_IMAGE_ABI_SYMBOL)) {
    std::memcpy(&abi, declared, sizeof abi);
  }
  if (abi != 1 && abi != HYBRID_CODE_IMAGE_ABI_VERSION) {
    ::dlclose(handle);
    ::close(fd);
    throw CodeImageError(name + " asks for code image ABI " + std::to_string(abi) +
                         "; this player offers ABI 1 and " + std::to_string(HYBRID_CODE_IMAGE_ABI_VERSION));
  }
  // Recorded before the entry runs, so an image whose entry fails stays loaded and counted; it may
  // already have passed out pointers into its code.
  registry.images.push_back(LoadedImage{name, handle, fd});
  lock.Unlock();

  HybridCodeImageEntry entry = nullptr;
  static_assert(sizeof entry == sizeof symbol);
  std::memcpy(&entry, &symbol, sizeof entry);
  HybridCodeImageContext context{};
  context.abiVersion = abi;
  // With 64-bit pointers an ABI-1 image is told 24 bytes, ending after log, and an ABI-2 image all
  // 40.
  context.structSize = abi == 1 ? static_cast<std::uint32_t>(HYBRID_CODE_IMAGE_CONTEXT_SIZE_V1)
                                : static_cast<std::uint32_t>(sizeof(HybridCodeImageContext));
  context.imageName = name.c_str();
  context.log = &LogFromImage;
  if (abi >= 2) {
    context.getInterface = &GetInterface;
    context.addEntryHook = &AddEntryHook;
  }
  const int result = entry(&context);
  if (result != 0) throw CodeImageError(name + " entry failed with " + std::to_string(result));
}

std::size_t CodeImageLoader::LoadedCodeImageCount() {
  Registry& registry = GetRegistry();
  MutexLock lock(registry.mutex);
  return registry.images.size();
}

}  // namespace player
