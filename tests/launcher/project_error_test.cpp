// Every family of errors our code throws is one player::ProjectError, with its message and kind,
// and is still caught as its standard base and as std::exception (one std::exception base, so the
// catch is never ambiguous).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "data/crypto/AesCbc.h"
#include "data/stream/DataErrors.h"
#include "data/util/CustomExpression.h"
#include "launcher/identity/HybridDuplicate.h"
#include "player/BuildConfiguration.h"
#include "player/ProjectError.h"
#include "player/code/CodeImageLoader.h"
#include "player/host/HostValue.h"
#include "player/scene/SceneDescription.h"

namespace {

using player::ErrorKind;

// One row per error family. The functions throw a new error on each call, so a row can be raised
// several times and caught in a different way each time.
struct Case {
  const char* family;
  std::function<void()> raise;
  ErrorKind kind;
  std::string message;
  // Rethrows the error and tells whether its standard base catches it.
  std::function<bool()> caughtAsStandardBase;
};

// Builds a check for one standard base. It gives false both when the error has another type, which
// the catch-all swallows, and when nothing is thrown.
template <class Standard>
std::function<bool()> CaughtAs(const std::function<void()>& raise) {
  // Captures a copy, since the returned function outlives the reference passed in.
  return [raise] {
    try {
      raise();
    } catch (const Standard&) {
      return true;
    } catch (...) {
    }
    return false;
  };
}

// E and Standard are named by the caller, while Args is deduced from the constructor arguments. It
// may be empty, as for EndOfStreamError.
template <class E, class Standard, class... Args>
Case Make(const char* family, ErrorKind kind, std::string message, Args... args) {
  // The arguments are copied into the function, so each call constructs a fresh E.
  std::function<void()> raise = [=] { throw E(args...); };
  return {family, raise, kind, std::move(message), CaughtAs<Standard>(raise)};
}

TEST(ProjectErrorTest, EveryFamilyIsCaughtAsOneProjectErrorWithItsKind) {
  // Most rows expect the text they pass in. ArgumentMissingError builds "argument missing: key"
  // from the name "key", and ArgumentNullError keeps "source" out of its message. The standard
  // bases differ too: logic_error for the digit alphabet, invalid_argument for the identity
  // argument.
  const Case cases[] = {
      Make<player::ConfigurationError, std::runtime_error>("configuration", ErrorKind::Configuration,
                                                           "no key", std::string("no key")),
      Make<CustomExpressionConfigError, std::logic_error>("digit alphabet", ErrorKind::Configuration, "short",
                                                          std::string("short")),
      Make<OrvelHot::CryptoError, std::runtime_error>("cipher", ErrorKind::Crypto, "bad padding",
                                                      std::string("bad padding")),
      Make<OrvelHot::DecompressorError, std::runtime_error>("data", ErrorKind::Data, "damaged",
                                                            std::string("damaged")),
      Make<OrvelHot::EndOfStreamError, std::runtime_error>("end of stream", ErrorKind::Data,
                                                           "Unable to read beyond the end of the stream."),
      Make<OrvelHot::ArgumentNullError, std::runtime_error>("stream argument", ErrorKind::Argument,
                                                            "Value cannot be null.", std::string("source")),
      Make<OrvelHybrid::ArgumentMissingError, std::invalid_argument>(
          "identity argument", ErrorKind::Argument, "argument missing: key", std::string("key")),
      Make<player::SceneDescriptionError, std::runtime_error>("scene description", ErrorKind::Content,
                                                              "no name", std::string("no name")),
      Make<player::CodeImageError, std::runtime_error>("code image", ErrorKind::CodeImage, "no ELF magic",
                                                       std::string("no ELF magic")),
      Make<player::HostError, std::runtime_error>("host call", ErrorKind::Host, "no host class x",
                                                  std::string("no host class x")),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    // An error that is no ProjectError is not caught here and fails the test.
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const player::ProjectError& e) {
      EXPECT_EQ(e.Kind(), c.kind);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Thrown again for the second catch. With two std::exception bases the conversion would be
    // ambiguous, this handler would not match, and the error would escape.
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Raises the error a third time, inside the function made by CaughtAs.
    EXPECT_TRUE(c.caughtAsStandardBase());
  }
}

}  // namespace
