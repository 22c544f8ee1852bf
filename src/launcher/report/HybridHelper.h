#pragma once
// The script layer's entry to the error reports.
#include <string>

class HybridHelper {
 public:
  static void PostError(int type, const std::string& userID, const std::string& error,
                        const std::string& errorExtend);
  static void Finished();
};
