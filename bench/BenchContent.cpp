/*
 * Builds repeatable benchmark releases: the same seeds give the same bodies, key text and
 * positions of change. ConfigureDataKey has to run before MakeRelease, because Encrypt passes no
 * key and relies on the configured one. Bodies come from CodeLikeBytes, MakeRelease packs and
 * encrypts them, and NextBodies derives the following release's bodies from the earlier ones. Each
 * generator owns its Random, so adding, removing or reordering draws changes all content that
 * follows within that call.
 */
#include "bench/BenchContent.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "data/changelist/BinarySerializer.h"
#include "data/crypto/Base64.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/util/MD5Helper.h"
#include "player/code/MetadataImage.h"

namespace bench {

std::uint64_t Random::Next() {
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Fills the block with words and literal runs until fewer than four bytes are left; such a tail of
// one to three bytes stays zero from the vector's initialisation.
Bytes CodeLikeBytes(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  // Instruction templates: a fixed opcode part and the bits its fields may take.
  struct Template {
    std::uint32_t base;
    std::uint32_t fields;
  };
  std::vector<Template> templates(384);
  for (auto& t : templates) {
    const std::uint32_t fields = static_cast<std::uint32_t>(random.Next()) & 0x00FF0FFFu;
    // The width is 6 to 17 bits, and only the mask bits below it remain variable. With width 6,
    // for example, just bits 0 to 5 can change between uses of the template.
    const int width = 6 + static_cast<int>(random.Below(12));
    t.fields = fields & ((1u << width) - 1u);
    // Clearing the field bits here lets the later OR fill them without disturbing the fixed part.
    t.base = static_cast<std::uint32_t>(random.Next()) & ~t.fields;
  }
  Bytes out(size);
  std::size_t at = 0;
  while (at + 4 <= size) {
    // About one step in 64 emits 8 to 63 printable bytes, cut to the space left. A run need not be
    // a multiple of four, so later words may start at unaligned offsets.
    if (random.Below(64) == 0) {
      // A short stretch of literal data (strings, tables).
      const std::size_t n = std::min<std::size_t>(8 + random.Below(56), size - at);
      for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(32 + random.Below(90));
      at += n;
      continue;
    }
    // Skewed choice: the product of two uniform draws favours the first templates.
    const std::size_t index = static_cast<std::size_t>(random.Below(templates.size()) *
                                                       random.Below(templates.size()) / templates.size());
    const Template& t = templates[index];
    const std::uint32_t word = t.base | (static_cast<std::uint32_t>(random.Next()) & t.fields);
    // Least significant byte first, whatever the host's byte order.
    for (int i = 0; i < 4; ++i)
      out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
    at += 4;
  }
  return out;
}

std::string ConfigureDataKey(std::uint64_t seed) {
  Random random(seed);
  Bytes key(32), iv(16);
  for (auto& b : key) b = static_cast<std::uint8_t>(random.Next());
  for (auto& b : iv) b = static_cast<std::uint8_t>(random.Next());
  const std::string keyText = OrvelHot::Base64::Encode(key);
  const std::string ivText = OrvelHot::Base64::Encode(iv);
  OrvelHybrid::HybridDataCryptor::Configure(keyText, ivText);
  return "{\"dataKey\":\"" + keyText + "\",\"dataIV\":\"" + ivText + "\"}";
}

Bytes Encrypt(const Bytes& plain) {
  OrvelHybrid::HybridDataCryptor cryptor(true, OrvelHybrid::MakeBlock(plain), "", 1, 600, false);
  cryptor.SynchronousOperation();
  // Both checks come before the dereference below, so a failed run throws instead of yielding an
  // empty block.
  if (!cryptor.Success() || !cryptor.Result()) throw std::runtime_error("encryption failed");
  return cryptor.Result()->ToBytes();
}

Release MakeRelease(std::vector<Bytes> bodies) {
  Release r;
  r.bodies = std::move(bodies);
  std::vector<std::shared_ptr<OrvelHybrid::HybridManifestItem>> items;
  for (std::size_t i = 0; i < r.bodies.size(); ++i) {
    const Bytes image = player::MetadataImage::Build("Bench.Image." + std::to_string(i), r.bodies[i]);
    // The offset is the plain size before this image is appended: images of 100 and 120 bytes get
    // (0, 100) and (100, 120). Offsets and lengths are 32-bit signed, which bounds the release
    // size.
    items.push_back(std::make_shared<OrvelHybrid::HybridManifestItem>(
        static_cast<std::int32_t>(r.plain.size()), static_cast<std::int32_t>(image.size())));
    r.plain.insert(r.plain.end(), image.begin(), image.end());
  }
  // Encryption precedes the manifest because the manifest records the length and MD5 of both the
  // plain and the stored form.
  r.stored = Encrypt(r.plain);
  r.manifest = std::make_shared<OrvelHybrid::HybridManifest>(
      static_cast<std::int32_t>(r.plain.size()), MD5Helper::Bytes2MD5(r.plain),
      static_cast<std::int32_t>(r.stored.size()), MD5Helper::Bytes2MD5(r.stored), 1,
      OrvelHybrid::HybridManifestItems(std::move(items)),
      OrvelHybrid::HybridManifestItems(std::vector<std::shared_ptr<OrvelHybrid::HybridManifestItem>>{}));
  auto plainManifest = ChangeList::BinarySerializer::ConvertToBytes(*r.manifest);
  if (!plainManifest) throw std::runtime_error("manifest encoding failed");
  r.storedManifest = Encrypt(*plainManifest);
  return r;
}

// Each body must be non-empty, since its size is the bound of the random positions. An empty list
// returns an empty list.
std::vector<Bytes> NextBodies(const std::vector<Bytes>& bodies, std::size_t inserted, std::uint64_t seed) {
  Random random(seed);
  std::vector<Bytes> next;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    Bytes body = bodies[b];
    // 1% of the bytes, at scattered places, get new values.
    const std::size_t changes = body.size() / 100;
    for (std::size_t i = 0; i < changes; ++i) {
      const std::size_t at = static_cast<std::size_t>(random.Below(body.size()));
      // Adding 1 to 255 modulo 256 always changes the byte: 250 + 1 + 9 wraps to 4. A place drawn
      // twice may get its old value back, so 1% is an upper limit.
      body[at] = static_cast<std::uint8_t>(body[at] + 1 + random.Below(255));
    }
    // This body's share of the new bytes, in four places.
    const std::size_t share = inserted / bodies.size();
    for (int piece = 0; piece < 4; ++piece) {
      // With piece below 4, b * 8 + piece is distinct for each body and piece, so no two
      // insertions in a call share a generator seed.
      const Bytes fresh = CodeLikeBytes(share / 4, seed * 131 + b * 8 + static_cast<std::uint64_t>(piece));
      const std::size_t at = static_cast<std::size_t>(random.Below(body.size()));
      body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    }
    next.push_back(std::move(body));
  }
  return next;
}

}  // namespace bench
