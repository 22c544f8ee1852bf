// Release statements with real Ed25519 keys: what the content tool signs reads back as it was,
// and every statement that is not exactly a signed one of ours is refused with its reason.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <string>

#include "data/crypto/AesCbc.h"
#include "data/crypto/Ed25519.h"
#include "data/crypto/HexText.h"
#include "data/crypto/Sha256.h"
#include "data/manifest/ReleaseStatement.h"
#include "player/FileSystem.h"

namespace {

using OrvelHot::Ed25519PrivateKey;
using OrvelHybrid::ReleaseStatement;
using OrvelHybrid::ReleaseStatementRead;

// Two patches, so that both their order and the lookup by old hash can be checked. The cases of
// BadStatements edit this statement's text and expect fixed line numbers, so a change to the id,
// the version or the number of patches here has to be carried over to them.
ReleaseStatement Sample() {
  ReleaseStatement statement;
  statement.hybridId = "demo_hybrid";
  statement.version = 7;
  statement.manifestSha256 = OrvelHot::Sha256::Text(player::TextBytes("the served manifest"));
  statement.dataSha256 = OrvelHot::Sha256::Text(player::TextBytes("the served data"));
  statement.patches = {{std::string(32, 'A'), OrvelHot::Sha256::Text(player::TextBytes("patch from A"))},
                       {std::string(32, 'B'), OrvelHot::Sha256::Text(player::TextBytes("patch from B"))}};
  return statement;
}

// Only the public half of `key` reaches the reader.
ReleaseStatementRead ReadWith(const std::string& text, const Ed25519PrivateKey& key) {
  return ReleaseStatement::Read(player::TextBytes(text), key.PublicKey());
}

// `text` with its signed part re-signed by `key`: a statement that verifies but says `text`.
std::string Resigned(const std::string& signedText, const Ed25519PrivateKey& key) {
  // The signature covers exactly the bytes of `signedText` and not its own line. That text has to
  // end with a line feed already, because the signature line is put straight behind it.
  return signedText + "signature " + OrvelHot::HexText::Encode(key.Sign(player::TextBytes(signedText))) +
         "\n";
}

TEST(ReleaseStatement, ASignedStatementReadsBackAsItWasAndKeysSurviveTheirPemForm) {
  const Ed25519PrivateKey key = Ed25519PrivateKey::Generate();
  const ReleaseStatement statement = Sample();
  const std::string text = statement.Sign(key);

  EXPECT_EQ(text.substr(0, statement.SignedText().size()), statement.SignedText());
  // Pins the signed bytes in full, with the order of the fields and the closing line feed, because
  // a signature holds for these exact bytes only.
  EXPECT_EQ(statement.SignedText(),
            "HYBRID-RELEASE-STATEMENT 1\nid demo_hybrid\nversion 7\nm " + statement.manifestSha256 + "\nh " +
                statement.dataSha256 + "\npatch " + std::string(32, 'A') + " " + statement.patches[0].second +
                "\npatch " + std::string(32, 'B') + " " + statement.patches[1].second + "\n");
  const ReleaseStatementRead read = ReadWith(text, key);
  // Fatal on purpose: the lines below dereference the statement.
  ASSERT_TRUE(read.statement) << read.problem;
  EXPECT_EQ(*read.statement, statement);
  EXPECT_EQ(read.statement->PatchSha256(std::string(32, 'B')), statement.patches[1].second);
  EXPECT_FALSE(read.statement->PatchSha256(std::string(32, 'C')));

  // The key as its file holds it signs the same way; a statement without patches is fine too.
  const Ed25519PrivateKey again = Ed25519PrivateKey::FromPem(key.ToPem());
  // Equal public keys show that the PEM form kept the key pair. The bare statement is then signed
  // with the reloaded key and read with the original one.
  EXPECT_EQ(again.PublicKey(), key.PublicKey());
  ReleaseStatement bare = statement;
  bare.patches.clear();
  EXPECT_TRUE(ReadWith(bare.Sign(again), key).statement);
}

// A PEM private key of another kind: an EC P-256 key as OpenSSL writes it.
std::string EcKeyPem() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  // If any step fails, `pem` stays empty, and the caller's search for "PRIVATE KEY" stops the test
  // before the text is offered as a key.
  if (key && bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<std::size_t>(size));
  }
  // Both free functions accept null, so a failed creation needs no branch of its own.
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

TEST(ReleaseStatement, KeyFilesThatHoldNoEd25519KeyAreRefused) {
  EXPECT_THROW(Ed25519PrivateKey::FromPem("not a key"), OrvelHot::CryptoError);
  const std::string ec = EcKeyPem();
  ASSERT_NE(ec.find("PRIVATE KEY"), std::string::npos);
  // A try block instead of EXPECT_THROW, because the message is compared too: a readable key of
  // the wrong kind gets its own reason.
  try {
    Ed25519PrivateKey::FromPem(ec);
    ADD_FAILURE() << "an EC key was taken";
  } catch (const OrvelHot::CryptoError& e) {
    EXPECT_STREQ(e.what(), "the key is not an Ed25519 key");
  }
}

// One refused statement. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits.
struct BadStatement {
  const char* name;
  // The served text, made from a good statement's text and its key.
  std::function<std::string(const std::string& good, const Ed25519PrivateKey& key)> text;
  // Compared as a whole, so it is the reader's exact wording.
  const char* problem;
};

class BadStatements : public ::testing::TestWithParam<BadStatement> {};

// Each case signs the sample with a fresh key, spoils the text and has it read with that same key.
// A case that re-signs with `key` therefore gets past the signature check and tests the form of
// the lines, while one that only edits the signed lines is stopped at the signature.
TEST_P(BadStatements, AreRefusedWithTheirReason) {
  const Ed25519PrivateKey key = Ed25519PrivateKey::Generate();
  const std::string good = Sample().Sign(key);
  const ReleaseStatementRead read = ReadWith(GetParam().text(good, key), key);
  EXPECT_FALSE(read.statement);
  EXPECT_EQ(read.problem, GetParam().problem);
}

// Everything before the signature line, including the line feed that ends the last signed line.
std::string Signed(const std::string& good) {
  return good.substr(0, good.find("signature "));
}
// Replaces the first match only. `from` has to occur in `text`: otherwise find returns npos and
// replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStatements,
    ::testing::Values(
        BadStatement{"ExtraBytesAfterTheSignature", [](auto& good, auto&) { return good + "x"; },
                     "has extra bytes after the signature"},
        BadStatement{"ASecondSignatureLine",
                     [](auto& good, auto&) { return good + good.substr(good.find("signature ")); },
                     "has extra bytes after the signature"},
        BadStatement{"TruncatedSignature", [](auto& good, auto&) { return good.substr(0, good.size() - 11); },
                     "has a truncated signature"},
        BadStatement{"SignatureWithoutItsLineFeed",
                     [](auto& good, auto&) { return good.substr(0, good.size() - 1); },
                     "has a truncated signature"},
        BadStatement{"SignatureInLowerCase",
                     [](auto& good, auto&) {
                       std::string text = good;
                       // The 10 characters of "signature " are skipped so that the keyword stays
                       // as it was. The lowered digits still stand for the same bytes, so the
                       // refusal rests on their case alone.
                       for (std::size_t i = text.find("signature ") + 10; i < text.size(); ++i)
                         text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
                       return text;
                     },
                     "has a signature line that is not 128 hexadecimal digits"},
        BadStatement{"NoSignature", [](auto& good, auto&) { return Signed(good); }, "has no signature line"},
        BadStatement{"Empty", [](auto&, auto&) { return std::string(); }, "has no signature line"},
        BadStatement{"SignedByAnotherKey",
                     [](auto& good, auto&) { return Resigned(Signed(good), Ed25519PrivateKey::Generate()); },
                     "is not signed by the release key"},
        BadStatement{"ALineChangedAfterSigning",
                     [](auto& good, auto&) { return Replaced(good, "version 7", "version 8"); },
                     "is not signed by the release key"},
        BadStatement{"LongerThanAnyOfOurs",
                     [](auto& good, auto&) { return std::string(ReleaseStatement::kMaxBytes, '\n') + good; },
                     "is longer than 1048576 bytes"},
        // Signed by the right key, but not in the form: refused all the same.
        BadStatement{"OtherHeader",
                     [](auto& good, auto& key) {
                       return Resigned(Replaced(Signed(good), "STATEMENT 1", "STATEMENT 2"), key);
                     },
                     "does not begin with \"HYBRID-RELEASE-STATEMENT 1\""},
        BadStatement{"CarriageReturns",
                     [](auto& good, auto& key) {
                       return Resigned(Replaced(Signed(good), "\nversion", "\r\nversion"), key);
                     },
                     "line 2 is not \"id\" and a hybrid ID"},
        BadStatement{"VersionWithALeadingZero",
                     [](auto& good, auto& key) {
                       // The number is still 7; it is the way it is written that is refused.
                       return Resigned(Replaced(Signed(good), "version 7", "version 07"), key);
                     },
                     "line 3 is not \"version\" and a release number"},
        BadStatement{
            "ShortManifestHash",
            [](auto& good, auto& key) { return Resigned(Replaced(Signed(good), "\nm ", "\nm 0"), key); },
            "line 4 is not \"m\" and a SHA-256 text"},
        BadStatement{"RepeatedPatch",
                     [](auto& good, auto& key) {
                       const std::string text = Signed(good);
                       // Copies the first patch line: the + 1 takes in its line feed, and the - at
                       // turns an end position into a length.
                       const std::size_t at = text.find("patch ");
                       return Resigned(text + text.substr(at, text.find('\n', at) + 1 - at), key);
                     },
                     "line 8 repeats a patch"},
        BadStatement{"UnknownLine",
                     [](auto& good, auto& key) { return Resigned(Signed(good) + "note hello\n", key); },
                     "line 8 is not \"patch\", an old _hashOut and a SHA-256 text"}),
    [](const ::testing::TestParamInfo<BadStatement>& info) { return std::string(info.param.name); });

}  // namespace
