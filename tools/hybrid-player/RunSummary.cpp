/*
 * Gathers what a run reports about itself and prints it as a block of aligned lines at the end.
 * The update path is not reported by anyone: NoteRequest infers it from the URLs of successful
 * downloads, and Path turns the two resulting flags into one answer.
 */
#include "RunSummary.h"

void RunSummary::NoteRequest(const std::string& url, bool success, std::uint64_t bytes) {
  // Package files are read through file:// URLs too; only what came over the network counts.
  if (!success || url.rfind("file://", 0) == 0) return;
  _bytes += bytes;
  const std::size_t slash = url.rfind('/');
  const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  // The list alone does not make a patch: ".../patch/__list" leaves the flag unset, while any
  // other file below /patch/ sets it.
  if (url.find("/patch/") != std::string::npos && last != "__list") _patchDownloaded = true;
  if (last == "h") _dataDownloaded = true;
}

void RunSummary::NoteStage(const std::string& name, double milliseconds) {
  _stages.emplace_back(name, milliseconds);
}

RunSummary::UpdatePath RunSummary::Path() const {
  // The full download is tested first, so it wins when a run fetched both kinds of file.
  if (_dataDownloaded) return UpdatePath::FullDownload;
  if (_patchDownloaded) return UpdatePath::Patch;
  return UpdatePath::None;
}

void RunSummary::Print(std::FILE* out, const std::string& outcome) const {
  const char* path = Path() == UpdatePath::FullDownload ? "full download"
                     : Path() == UpdatePath::Patch      ? "patch"
                                                        : "none";
  std::fprintf(out, "== launcher run: %s\n", outcome.c_str());
  std::fprintf(out, "   data version before: %s\n", _before.c_str());
  std::fprintf(out, "   data version after:  %s\n", _after.c_str());
  // Compared word for word, so the caller's outcome text must stay the same as this one; otherwise
  // a completed update is printed as "(not finished)".
  const bool finished = outcome == "initial scene entered";
  std::fprintf(out, "   update path:         %s%s\n", path,
               finished || Path() == UpdatePath::None ? "" : " (not finished)");
  std::fprintf(out, "   bytes downloaded:    %llu\n", static_cast<unsigned long long>(_bytes));
  std::fprintf(out, "   dialogs shown:       %d\n", _dialogs);
  std::string slots;
  for (const std::string& slot : _slots) slots += (slots.empty() ? "" : ", ") + slot;
  std::fprintf(out, "   script layer slots:  %s\n", slots.empty() ? "none" : slots.c_str());
  if (!_gameEnd.empty()) std::fprintf(out, "   game ended:          %s\n", _gameEnd.c_str());
  // The colon is added before padding, so the times line up for names of up to 19 characters.
  for (const auto& [name, ms] : _stages) std::fprintf(out, "   %-20s %10.1f ms\n", (name + ":").c_str(), ms);
  std::fflush(out);
}
