// The code-image loader: metadata images (registered once, checked field by field) and code
// images (ELF shared objects for this machine, loaded from memory, their entry run).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "player/Clock.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/code/CodeImageAbi.h"
#include "player/code/CodeImageInterfaces.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/MetadataImage.h"
#include "player/scene/ScriptHost.h"

using namespace player;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the characters without a terminator, so a body is exactly as long as its text.
Bytes Body(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The result is 0 for a new image and 5 for the identical one again, while different contents
// under a known name are a conflict. Registrations are static and nothing here removes them, so
// each test uses its own assembly name, and the first check needs a process where this name is
// still unknown.
TEST(MetadataImageTest, RegistersOnceThenReportsAlreadyRegistered) {
  const Bytes image = MetadataImage::Build("Game.Logic", Body("metadata of Game.Logic"));
  EXPECT_FALSE(CodeImageLoader::IsMetadataRegistered("Game.Logic"));
  EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(image, CodeImageLoader::kSuperSetMode), 0);
  EXPECT_TRUE(CodeImageLoader::IsMetadataRegistered("Game.Logic"));
  EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(image, CodeImageLoader::kSuperSetMode), 5);
  // The same name with other contents is not the same image.
  const Bytes other = MetadataImage::Build("Game.Logic", Body("other metadata"));
  EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(other, CodeImageLoader::kSuperSetMode),
            CodeImageLoader::kConflictingImage);
}

TEST(MetadataImageTest, OtherModesAreRefusedWithoutRegistering) {
  const Bytes image = MetadataImage::Build("Game.Modes", Body("body"));
  for (int mode : {0, 2, -1}) {
    EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(image, mode), 3) << "mode " << mode;
  }
  EXPECT_FALSE(CodeImageLoader::IsMetadataRegistered("Game.Modes"));
  // A refused mode must leave the name free: the same image still registers as new, with 0 and not
  // 5.
  EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(image, CodeImageLoader::kSuperSetMode), 0);
}

TEST(MetadataImageTest, DamagedImagesAreRefused) {
  const std::string name = "Game.Damaged";
  const Bytes good = MetadataImage::Build(name, Body("the metadata body"));
  const std::size_t nameLengthAt = 8;
  // The name length sits at 8 and the name at 10. With the 12 characters of "Game.Damaged", the
  // four-byte body length is at 22 and the digest begins at 26.
  const std::size_t bodyLengthAt = 10 + name.size();
  const std::size_t digestAt = bodyLengthAt + 4;
  // 17 is the length of the body text. If the fixed part of the layout changed, this stops the
  // test before the cases damage the wrong fields.
  ASSERT_EQ(good.size(), MetadataImage::kFixedBytes + name.size() + 17);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // The lengths are stored lowest byte first, so FF 03 claims a name of 1023 bytes. Cutting at 20
  // lands inside the name, which runs from 10 to 21. A body length that is one too large overruns
  // the image, and one too small leaves a byte over; both are refused. The last two cases keep
  // every length right, so only the digest comparison can catch them.
  const std::vector<Case> cases = {
      {"no bytes", [](Bytes& b) { b.clear(); }},
      {"wrong magic", [](Bytes& b) { b[7] = '2'; }},
      {"cut inside the header", [](Bytes& b) { b.resize(20); }},
      {"empty name", [&](Bytes& b) { b[nameLengthAt] = 0, b[nameLengthAt + 1] = 0; }},
      {"name past the end", [&](Bytes& b) { b[nameLengthAt] = 0xFF, b[nameLengthAt + 1] = 0x03; }},
      {"name not UTF-8", [](Bytes& b) { b[10] = 0xFF; }},
      {"body length one more", [&](Bytes& b) { ++b[bodyLengthAt]; }},
      {"body length one less", [&](Bytes& b) { --b[bodyLengthAt]; }},
      {"body length huge", [&](Bytes& b) { b[bodyLengthAt + 3] = 0xFF; }},
      {"byte after the body", [](Bytes& b) { b.push_back(0); }},
      {"body byte flipped", [](Bytes& b) { b.back() ^= 1; }},
      {"digest byte flipped", [&](Bytes& b) { b[digestAt] ^= 0x80; }},
  };
  for (const auto& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(bytes, CodeImageLoader::kSuperSetMode), 2)
        << c.what;
  }
  EXPECT_FALSE(CodeImageLoader::IsMetadataRegistered(name));
  // None of the failed attempts may have reserved the name, so the undamaged image still registers
  // as new.
  EXPECT_EQ(CodeImageLoader::LoadMetadataForAOTAssembly(good, CodeImageLoader::kSuperSetMode), 0);
}

// A file that cannot be opened gives an empty vector and no error, so callers find out by checking
// the size, as SetUp does.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Collects the engine log lines while it lives.
struct LogLines {
  // Guards lines. The listener may be called from whichever thread logs, so both it and
  // CountContaining take the lock.
  std::mutex mutex;
  std::vector<std::string> lines;
  // Declared last on purpose: members are initialized in this order, and the listener uses the
  // mutex and the lines as soon as it is registered.
  int id;
  LogLines()
      : id(EngineLog::AddListener([this](LogLevel, const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(line);
        })) {}
  // The listener holds a pointer to this object, so it has to be removed before the members are
  // destroyed.
  ~LogLines() { EngineLog::RemoveListener(id); }
  // Counts lines, not occurrences: a line that contains the part twice adds one.
  int CountContaining(const std::string& part) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos;
    return n;
  }
};

#if defined(HYBRID_TEST_GOOD_IMAGE) && defined(HYBRID_TEST_FAILING_IMAGE) &&  \
    defined(HYBRID_TEST_NO_ENTRY_IMAGE) && defined(HYBRID_TEST_ABI2_IMAGE) && \
    defined(HYBRID_TEST_FUTURE_ABI_IMAGE)
// The five paths are set together or not at all. One undefined macro makes all of them null, which
// is why SetUp needs to check only kGoodImage.
const char* const kGoodImage = HYBRID_TEST_GOOD_IMAGE;
const char* const kFailingImage = HYBRID_TEST_FAILING_IMAGE;
const char* const kNoEntryImage = HYBRID_TEST_NO_ENTRY_IMAGE;
const char* const kAbi2Image = HYBRID_TEST_ABI2_IMAGE;
const char* const kFutureAbiImage = HYBRID_TEST_FUTURE_ABI_IMAGE;
#else
// The image modules come from code_image_modules.cmake; without them these tests fail.
const char* const kGoodImage = nullptr;
const char* const kFailingImage = nullptr;
const char* const kNoEntryImage = nullptr;
const char* const kAbi2Image = nullptr;
const char* const kFutureAbiImage = nullptr;
#endif

struct CodeImageTest : ::testing::Test {
  // A fatal failure here makes gtest skip the test body. Tests can therefore rely on good holding
  // at least a complete ELF header, which the damage cases index and overwrite.
  void SetUp() override {
    ASSERT_NE(kGoodImage, nullptr) << "the code image modules were not built (code_image_modules.cmake)";
    good = ReadFile(kGoodImage);
    ASSERT_GE(good.size(), sizeof(Elf64_Ehdr));
  }
  Bytes good;
};

TEST_F(CodeImageTest, LoadsFromMemoryAndRunsTheEntry) {
  LogLines log;
  // Loaded images stay loaded across tests in the same process, so the tests compare against a
  // count taken beforehand and never expect a fixed number.
  const std::size_t before = CodeImageLoader::LoadedCodeImageCount();
  CodeImageLoader::LoadCodeImage(good, "Game.Logic");
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before + 1);
  // An image that does not declare its ABI is an ABI-1 image and gets the ABI-1 context.
  EXPECT_EQ(log.CountContaining("good image entry: name=Game.Logic abi=1 size=" +
                                std::to_string(HYBRID_CODE_IMAGE_CONTEXT_SIZE_V1) + " calls=1"),
            1);

  // A second copy of the same bytes is a separate image (its own in-memory file), so its entry
  // starts from its own fresh state.
  CodeImageLoader::LoadCodeImage(good, "Game.Second");
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before + 2);
  EXPECT_EQ(log.CountContaining("good image entry: name=Game.Second abi=1"), 1);
  // If the second load had reused the first image, its entry counter would have gone on to 2.
  EXPECT_EQ(log.CountContaining("calls=2"), 0);
}

TEST_F(CodeImageTest, FailingEntryThrowsAndTheImageStaysLoaded) {
  LogLines log;
  const Bytes failing = ReadFile(kFailingImage);
  const std::size_t before = CodeImageLoader::LoadedCodeImageCount();
  // Caught by hand instead of with EXPECT_THROW because the message must also carry the entry's
  // result, 7.
  try {
    CodeImageLoader::LoadCodeImage(failing, "Game.Failing");
    ADD_FAILURE() << "no CodeImageError";
  } catch (const CodeImageError& e) {
    EXPECT_NE(std::string(e.what()).find("failed with 7"), std::string::npos) << e.what();
  }
  EXPECT_EQ(log.CountContaining("failing image entry"), 1);
  // The entry has already run when the failure is known, so the image counts as loaded despite the
  // exception. Callers must not take a throw to mean that nothing was loaded.
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before + 1);
}

TEST_F(CodeImageTest, ImageWithoutEntryThrows) {
  const Bytes noEntry = ReadFile(kNoEntryImage);
  const std::size_t before = CodeImageLoader::LoadedCodeImageCount();
  EXPECT_THROW(CodeImageLoader::LoadCodeImage(noEntry), CodeImageError);
  // Unlike an image whose entry ran and failed, one without an entry leaves nothing loaded.
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before);
}

// Copies the value in the machine's own byte order, which is also the order used by a shared
// object built for this machine. memcpy avoids an unaligned write; the caller must keep the offset
// inside the buffer.
void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
void PutU64(Bytes& b, std::size_t at, std::uint64_t v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

TEST_F(CodeImageTest, BytesThatAreNotASharedObjectForThisMachineThrow) {
  // Picks whichever of the two machines the good image is not for. Comparing one byte is enough:
  // both numbers, 62 and 183, fit in the low byte, which comes first in a little-endian header.
  const std::uint16_t otherMachine =
      good[offsetof(Elf64_Ehdr, e_machine)] == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // The 200 bytes of text are longer than the 64-byte header, so size alone does not refuse them.
  // An offset equal to the file size puts the program headers just past the end. The offset of all
  // ones makes a plain offset-plus-length sum wrap around to a small number, so the bounds check
  // has to survive overflow. The header-only case leaves a valid header whose program headers were
  // cut away.
  const std::vector<Case> cases = {
      {"no bytes", [](Bytes& b) { b.clear(); }},
      {"text", [](Bytes& b) { b.assign(200, 'x'); }},
      {"cut inside the ELF header", [](Bytes& b) { b.resize(sizeof(Elf64_Ehdr) - 1); }},
      {"broken magic", [](Bytes& b) { b[1] = 'X'; }},
      {"32-bit class", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](Bytes& b) { b[EI_DATA] = ELFDATA2MSB; }},
      {"unknown version", [](Bytes& b) { b[EI_VERSION] = 2; }},
      {"executable, not shared", [](Bytes& b) { PutU16(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC); }},
      {"relocatable object", [](Bytes& b) { PutU16(b, offsetof(Elf64_Ehdr, e_type), ET_REL); }},
      {"other machine", [&](Bytes& b) { PutU16(b, offsetof(Elf64_Ehdr, e_machine), otherMachine); }},
      {"no program headers", [](Bytes& b) { PutU16(b, offsetof(Elf64_Ehdr, e_phnum), 0); }},
      {"program headers past the end",
       [](Bytes& b) { PutU64(b, offsetof(Elf64_Ehdr, e_phoff), static_cast<std::uint64_t>(b.size())); }},
      {"program header offset huge", [](Bytes& b) { PutU64(b, offsetof(Elf64_Ehdr, e_phoff), ~0ull); }},
      {"header only", [](Bytes& b) { b.resize(sizeof(Elf64_Ehdr)); }},
  };
  const std::size_t before = CodeImageLoader::LoadedCodeImageCount();
  for (const auto& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    EXPECT_THROW(CodeImageLoader::LoadCodeImage(bytes, c.what), CodeImageError) << c.what;
  }
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before);
  // The undamaged image passes the same header check, so the refusals above come from the damage
  // and not from the image itself.
  EXPECT_NO_THROW(CodeImageLoader::CheckElfHeader(good));
}

// The table the ABI-2 test image asks for.
struct TestCounter {
  // The fields and their order must match what the image expects, since it reaches this table only
  // through a pointer. The version and the size travel with the table.
  std::uint32_t version;
  std::uint32_t structSize;
  void (*count)(const char* what);
};
// Global because count is a plain function pointer: the lambda may capture nothing and needs
// somewhere to write.
std::vector<std::string> g_counted;
const TestCounter kCounter{1, sizeof(TestCounter), [](const char* what) { g_counted.emplace_back(what); }};

TEST_F(CodeImageTest, AnAbi2ImageReachesInterfaceTablesAndRunsItsHookAtEachSceneEntry) {
  LogLines log;
  g_counted.clear();
  // Hooks are kept statically, so ones left by an earlier test would spoil the count of exactly
  // one below.
  ScriptHost::ClearEntryHooks();
  // Must come before the load: the image asks for its tables while its entry runs. The log line's
  // "missing=none" and the counted "entry" show that it found this one.
  CodeImageInterfaces::Register("test.counter", &kCounter);
  CodeImageLoader::LoadCodeImage(ReadFile(kAbi2Image), "Game.Abi2");
  EXPECT_EQ(log.CountContaining("abi2 image entry: abi=2 size=" +
                                std::to_string(sizeof(HybridCodeImageContext)) + " missing=none"),
            1);
  EXPECT_EQ(g_counted, std::vector<std::string>{"entry"});
  ASSERT_EQ(ScriptHost::EntryHookCount(), 1u);

  // Each start of a script host is an entry: the first one and a restart's.
  player::Engine engine(std::make_shared<player::ManualClock>());
  // The first frame of each pass starts the new script host, which runs the hook. The root is then
  // destroyed and another frame run, so that the second pass begins with a new host, as after a
  // restart.
  for (int entry = 0; entry < 2; ++entry) {
    auto root = engine.CreateObject("GameRoot");
    root->AddComponent<ScriptHost>();
    engine.RunFrame();
    engine.Destroy(root.get());
    engine.RunFrame();
  }
  // The entry ran once, at load, and the hook once for each of the two hosts.
  EXPECT_EQ(g_counted, (std::vector<std::string>{"entry", "scene entered", "scene entered"}));
  // Removes the image's hook, so that script hosts started by later tests do not call into it.
  ScriptHost::ClearEntryHooks();
}

// The ABI has to be checked before the entry runs. The exception alone would not prove that, so
// the test also looks for the entry's log line and checks that the image count is unchanged.
TEST_F(CodeImageTest, AnImageAskingForAnUnknownAbiIsRefusedUnrun) {
  LogLines log;
  const std::size_t before = CodeImageLoader::LoadedCodeImageCount();
  try {
    CodeImageLoader::LoadCodeImage(ReadFile(kFutureAbiImage), "Game.Future");
    ADD_FAILURE() << "no CodeImageError";
  } catch (const CodeImageError& e) {
    // Compared in full: the message must name the image, the ABI it asks for and the ones the
    // player offers.
    EXPECT_EQ(std::string(e.what()),
              "Game.Future asks for code image ABI 99; this player offers ABI 1 and 2");
  }
  EXPECT_EQ(log.CountContaining("future image entry ran"), 0);
  EXPECT_EQ(CodeImageLoader::LoadedCodeImageCount(), before);
}

}  // namespace
