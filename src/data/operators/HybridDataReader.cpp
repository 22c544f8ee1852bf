#include "data/operators/HybridDataReader.h"

#include <optional>

#include "data/util/MD5Helper.h"

namespace OrvelHybrid {

HybridDataReader::HybridDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                                   bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      PathToFile(std::move(pathToFile)),
      DataMD5(std::move(dataMD5)) {}

void HybridDataReader::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && PathToFile.empty()) Fail("Read data failed path to file is null or empty");
}

player::Routine HybridDataReader::OperationAction() {
  co_await DoLoadFile();
  if (!Finish() && _data) {
    if (DataMD5.empty()) {
      Succeed();
    } else {
      std::optional<std::string> md5;
      try {
        md5 = MD5Helper::Bytes2MD5(*_data);
      } catch (...) {
      }
      if (md5 && *md5 == DataMD5) {
        Succeed();
      } else {
        Log("Read finish but not successful, DataMD5=" + DataMD5 + " dataMD5=" + md5.value_or(""));
      }
    }
  }
  if (!Success()) _data.reset();
}

}  // namespace OrvelHybrid
