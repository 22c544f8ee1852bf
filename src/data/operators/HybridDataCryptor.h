#pragma once
// Encrypts or decrypts one whole byte block with the fixed data key and vector (AES-256-CBC,
// PKCS#7 padding, the ciphertext alone) on a worker task, and checks the MD5 of the output
// against an expected text when one is given.
//
// The key and vector are configuration: Configure() decodes the Base64 texts "dataKey" and
// "dataIV" of the build configuration once, at start; the first cryptor made configures itself if
// nothing did. Each attempt makes its own cipher object and task; the task owns the cipher and a
// share of Source, and produces the output bytes, which the main thread takes over without a copy
// once the task ran to completion. When a result hash is expected, the task also hashes its
// output, so no pass over the block runs on the main thread. A task still running at the time
// limit is dropped and its output never read. Main thread only, like every operator (Configure
// included).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ByteBlock.h"
#include "data/operators/HybridDataOperator.h"
#include "player/WorkerPool.h"

namespace OrvelHot {
class AesCbc;
}

namespace OrvelHybrid {

class HybridDataCryptor final : public HybridDataOperator {
 public:
  // Throws player::ConfigurationError when the key and vector are not configured yet and the
  // build configuration does not hold valid ones.
  HybridDataCryptor(bool isEncrypt, ByteBlock source, std::string resultHash, int retryCount, float timeout,
                    bool checkInput);

  // Decodes the key and vector from the build configuration. Throws player::ConfigurationError,
  // naming the configuration key (never its value), when one is missing, not Base64, or does not
  // decode to 32 (key) or 16 (vector) bytes; the earlier values then stay in place.
  static void Configure();
  // The same from the given Base64 texts (tools and tests).
  static void Configure(std::string_view keyBase64, std::string_view ivBase64);
  static bool Configured();
  // What Configure() would refuse in the build configuration, one line per key ("dataKey",
  // "dataIV") naming the key and never its value; empty when both are usable. Changes nothing.
  static std::vector<std::string> ConfigurationProblems();

  // Does the whole work at once on the calling thread, without a hash check.
  void SynchronousOperation();

  bool IsEncrypt;
  ByteBlock Source;

  // The output block; set whenever the work ran to completion, also when the hash check failed.
  const ByteBlock& Result() const { return _result; }

 protected:
  std::string LogTag() const override { return "HybridDataCryptor"; }
  void DoCheckInput() override;
  player::Routine OperationAction() override;

 private:
  // Releases the attempt's task and cipher object, without throwing.
  void DisposeAll();

  static Bytes _KEY;
  static Bytes _IV;

  // What an attempt's task produces: the output and, when asked for, its MD5 text (none when
  // hashing failed).
  struct Output {
    Bytes bytes;
    std::optional<std::string> md5;
  };

  ByteBlock _result;
  std::shared_ptr<const OrvelHot::AesCbc> _alg;
  std::shared_ptr<player::Task<Output>> _task;
  // Expected MD5 of Result in upper-case hexadecimal; empty for no check.
  std::string _resultHash;
};

}  // namespace OrvelHybrid
