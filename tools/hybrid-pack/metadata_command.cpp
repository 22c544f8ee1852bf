// hybrid-pack metadata: writes a metadata image for one image of already compiled code.
#include <cstdio>
#include <stdexcept>

#include "CommandLine.h"
#include "Commands.h"
#include "PackError.h"
#include "PackFiles.h"
#include "player/code/MetadataImage.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack metadata --name IMAGE_NAME --body FILE --out FILE\n"
    "\n"
    "Writes a metadata image (\"ORVMETA1\") for the compiled image IMAGE_NAME with the bytes of\n"
    "the body FILE, for the \"metadataImages\" of a release description. The output is replaced\n"
    "only once it is complete.\n"
    "Exit status: 0 written, 1 a file cannot be read or written or the name is refused, 2 bad usage.\n";

// Wraps the bytes of the body file in a metadata image under the given name. All three options are
// required, and each is fetched before a file is read.
int Metadata(CommandArgs args) {
  const ParsedArgs parsed = ParseArgs(args, {"name", "body", "out"});
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.positionals.empty())
    throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
  const std::string name = parsed.Required("name");
  const fs::path body = parsed.Required("body");
  const fs::path out = parsed.Required("out");
  Bytes image;
  try {
    // The image is complete in memory before WriteFileReplacing runs, so a refused name or an
    // unreadable body leaves an existing output as it was. An invalid_argument is reported as a
    // refusal of the name, so the message would mislead if Build came to throw it for the body.
    image = player::MetadataImage::Build(name, ReadWholeFile(body));
  } catch (const std::invalid_argument& e) {
    throw PackError("the image name \"" + name + "\" is refused: " + e.what());
  }
  WriteFileReplacing(out, image);
  return 0;
}

}  // namespace

int MetadataCommand(CommandArgs args) {
  return RunCommand("metadata", kUsage, &Metadata, args);
}

}  // namespace hybrid_pack
