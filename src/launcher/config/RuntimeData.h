#pragma once
// The runtime data asset of the build: the hybrid ID and the client version the launcher reports.
// Loaded once from the build resources ("RuntimeData", a JSON object with "_hybridID", "_version"
// and "_hasMaxSdk"); a missing asset yields none and the next call tries again. Main thread only.
#include <memory>
#include <string>

class RuntimeData {
 public:
  std::string _hybridID;
  std::string _version;
  bool _hasMaxSdk = false;

  // The asset, or nullptr when the build has none (or it cannot be read).
  static RuntimeData* Instance();
  // The fields of the asset; empty (false) when there is none.
  static std::string HybridID();
  static std::string Version();
  static bool HasMaxSdk();
  // Forgets the loaded asset (tests).
  static void Reset();

 private:
  static std::unique_ptr<RuntimeData> _instance;
};
