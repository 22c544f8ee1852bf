// hybrid-pack bundle: writes a resource bundle from text files, scene and object descriptions.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "CommandLine.h"
#include "Commands.h"
#include "PackError.h"
#include "PackFiles.h"
#include "player/bundle/BundleFormat.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/scene/SceneDescription.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack bundle --out FILE ASSET...\n"
    "\n"
    "Writes a resource bundle holding the assets in the order given. ASSET is one of:\n"
    "  --text NAME=FILE        a text asset with the bytes of FILE (a Lua script: NAME holds \"lua2/\")\n"
    "  --text-dir PREFIX=DIR   a text asset PREFIX + relative path for every file below DIR, sorted\n"
    "  --scene NAME=FILE       a scene from the JSON scene description in FILE\n"
    "  --template NAME=FILE    an object template from the JSON object description in FILE, named\n"
    "                          NAME.orvtemplate (the extension is added when NAME lacks it)\n"
    "Example, the initial bundle: hybrid-pack bundle --out hybrid_initial.orvbundle\n"
    "                               --scene InitialScene=InitialScene.json\n"
    "FILE is replaced only once it is complete.\n"
    "Exit status: 0 written, 1 an input cannot be read or is not valid, 2 bad usage.\n";

// Splits at the first '=', so a name cannot contain one but a path can: "a=b=c" gives the name "a"
// and the file "b=c". "=c", "a=" and a value without '=' are usage errors.
std::pair<std::string, fs::path> NameAndFile(const std::string& option, const std::string& value) {
  const auto eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
    throw UsageError("--" + option + " takes NAME=FILE, not '" + value + "'");
  return {value.substr(0, eq), fs::path(value.substr(eq + 1))};
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Adds each regular file below `dir`. The prefix is joined as it stands, with no separator added:
// "lua2/" with dir/ui/a.lua gives "lua2/ui/a.lua", while "lua2" would give "lua2ui/a.lua".
void AddTextDir(player::ResourceBundleWriter& writer, const std::string& prefix, const fs::path& dir) {
  std::vector<fs::path> files;
  try {
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  } catch (const fs::filesystem_error& e) {
    // The iterator can fail at its start or at a later step, and both end up here, before an asset
    // of this folder has been added.
    throw PackError("cannot list " + dir.string() + ": " + e.code().message());
  }
  // Directory iteration has no defined order; sorting gives the same asset order for the same
  // tree. Paths compare part by part, so "a/x" comes before "a-b", unlike in a plain string sort.
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
    writer.AddTextAsset(prefix + file.lexically_relative(dir).generic_string(), ReadWholeFile(file));
}

void AddAsset(player::ResourceBundleWriter& writer, const std::string& option, const std::string& value) {
  const auto [name, file] = NameAndFile(option, value);
  try {
    if (option == "text") {
      writer.AddTextAsset(name, ReadWholeFile(file));
    } else if (option == "text-dir") {
      AddTextDir(writer, name, file);
    } else if (option == "scene") {
      writer.AddScene(name, player::SceneDescription::FromJson(Text(ReadWholeFile(file))));
    } else {
      // The last branch takes whatever is not matched above, which today is "template" alone. A
      // new asset option in Bundle needs its own branch before this one.
      writer.AddObjectTemplate(player::BundleFormat::TemplateAssetName(name),
                               player::ObjectDescription::FromJson(Text(ReadWholeFile(file))));
    }
  } catch (const player::SceneDescriptionError& e) {
    throw PackError("--" + option + " " + name + ": " + file.string() +
                    " is not a valid description: " + e.what());
  } catch (const std::invalid_argument& e) {
    // The option and name are added because one command line may hold many assets, and the
    // writer's message alone need not say which was refused.
    throw PackError("--" + option + " " + name + ": " + e.what());
  }
}

int Bundle(CommandArgs args) {
  const ParsedArgs parsed = ParseArgs(args, {"out", "text", "text-dir", "scene", "template"});
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.positionals.empty())
    throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
  const fs::path out = parsed.Required("out");
  player::ResourceBundleWriter writer;
  std::size_t assets = 0;
  // Walks the options as one sequence instead of asking for them kind by kind, since assets of
  // different kinds must keep their order relative to each other.
  for (const auto& [option, value] : parsed.options) {
    if (option == "out") continue;
    AddAsset(writer, option, value);
    // Counts asset options, not files: a --text-dir on an empty folder adds nothing to the bundle
    // but still counts as one.
    ++assets;
  }
  if (assets == 0) throw UsageError("no assets given");
  Bytes bytes;
  try {
    // The whole bundle is built in memory first, so a refusal here leaves the file at `out`
    // untouched.
    bytes = writer.ToBytes();
  } catch (const std::invalid_argument& e) {
    throw PackError(std::string("the bundle cannot be written: ") + e.what());
  }
  WriteFileReplacing(out, bytes);
  return 0;
}

}  // namespace

int BundleCommand(CommandArgs args) {
  return RunCommand("bundle", kUsage, &Bundle, args);
}

}  // namespace hybrid_pack
