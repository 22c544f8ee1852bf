#pragma once
// Copies a file out of the app package into the persistent data folder.
//
// An attempt reads the package file with a one-attempt HybridInpackDataReader (checking DataMD5
// when given), writes the bytes beside the target under LocalTempPath with a one-attempt
// HybridDataWriter, and then renames the temporary file over LocalPath and flushes the folder
// (FileSystem::Replace). What an attempt achieved
// is kept: once Data() is read the package is not read again, and once WroteToTemp() is set the
// next step is the replace, which ends the operator either way (success, or failure with the
// message of what went wrong).
//
// The mover owns its nested reader and writer for the length of one attempt. Main thread only.
#include <string>

#include "data/ByteBlock.h"
#include "data/operators/HybridDataOperator.h"

namespace OrvelHybrid {

class HybridDataMover final : public HybridDataOperator {
 public:
  // Reads `inpackRelative` from the package data folder and writes it to `localRelative` in the
  // persistent data folder.
  HybridDataMover(std::string inpackRelative, std::string localRelative, std::string dataMD5, int retryCount,
                  float timeout, bool checkInput);
  // The same relative path inside the package and inside the persistent data folder.
  HybridDataMover(std::string relativePath, std::string dataMD5, int retryCount, float timeout,
                  bool checkInput);

  std::string InpackRelativePath;
  // Expected MD5 of the file in upper-case hexadecimal; empty for no check.
  std::string DataMD5;
  // Package data folder + "/" + InpackRelativePath, for reference.
  std::string InpackPath;
  // The target: persistent data folder + "/" + the local relative path.
  std::string LocalPath;
  // LocalPath + "@temp@" (FileSystem::StagedPathFor): the verified copy beside the target before
  // it is put in place.
  std::string LocalTempPath;

  // The bytes read from the package; null until a read succeeded, then kept across attempts.
  const ByteBlock& Data() const { return _data; }
  // The temporary file has been written and verified; kept across attempts.
  bool WroteToTemp() const { return _wroteToTemp; }

 protected:
  std::string LogTag() const override { return "HybridDataMover " + InpackRelativePath; }
  void DoCheckInput() override;
  player::Routine OperationAction() override;

 private:
  ByteBlock _data;
  bool _wroteToTemp = false;
};

}  // namespace OrvelHybrid
