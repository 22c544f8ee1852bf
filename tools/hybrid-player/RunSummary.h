#pragma once
// What one run of the launcher did: data version before and after, the update path, the bytes
// downloaded and the time per stage. Fed by the player from what the launcher reports.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RunSummary {
 public:
  enum class UpdatePath { None, Patch, FullDownload };

  void SetVersionBefore(std::string version) { _before = std::move(version); }
  void SetVersionAfter(std::string version) { _after = std::move(version); }
  // Every finished web request of the run: its URL, whether it succeeded and its body size.
  void NoteRequest(const std::string& url, bool success, std::uint64_t bytes);
  void NoteStage(const std::string& name, double milliseconds);
  void NoteDialog() { ++_dialogs; }
  // The bridge slots the script layer registered.
  void SetScriptSlots(std::vector<std::string> slots) { _slots = std::move(slots); }
  // How the game ended when it was kept running after the hand-over.
  void SetGameEnd(std::string end) { _gameEnd = std::move(end); }
  UpdatePath Path() const;
  std::uint64_t BytesDownloaded() const { return _bytes; }
  void Print(std::FILE* out, const std::string& outcome) const;

 private:
  std::string _before = "none";
  std::string _after = "none";
  bool _patchDownloaded = false;
  bool _dataDownloaded = false;
  std::uint64_t _bytes = 0;
  int _dialogs = 0;
  std::vector<std::pair<std::string, double>> _stages;
  std::vector<std::string> _slots;
  std::string _gameEnd;
};
