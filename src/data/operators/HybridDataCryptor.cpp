/*
 * Encrypts or decrypts one block, on a worker task or directly on the calling thread, with a key
 * and vector shared by all instances. Configure fills these two statics, and the constructor calls
 * it if either is still empty, before an attempt reads them. OperationAction makes one attempt: it
 * starts the task, waits up to the deadline, takes over the output, compares its hash if one is
 * expected, and releases the task and cipher.
 */
#include "data/operators/HybridDataCryptor.h"

#include <openssl/crypto.h>

#include <optional>
#include <stdexcept>

#include "data/crypto/AesCbc.h"
#include "data/crypto/Base64.h"
#include "data/operators/TaskMD5.h"
#include "player/BuildConfiguration.h"
#include "player/TaskWait.h"

namespace OrvelHybrid {

Bytes HybridDataCryptor::_KEY;
Bytes HybridDataCryptor::_IV;

namespace {

constexpr const char* kKeyName = "dataKey";
constexpr const char* kIvName = "dataIV";

// The error names the configuration key only: the value is a secret.
Bytes DecodeSecret(const char* name, std::string_view text, std::size_t size) {
  std::optional<Bytes> bytes = OrvelHot::Base64::Decode(text);
  if (!bytes || bytes->size() != size) {
    // Bytes of the wrong length may still be part of a real secret, so they are wiped before the
    // throw frees them.
    if (bytes) OPENSSL_cleanse(bytes->data(), bytes->size());
    throw player::ConfigurationError(std::string("configuration value \"") + name +
                                     "\" is not a Base64 text of " + std::to_string(size) + " bytes");
  }
  return std::move(*bytes);
}

// The old bytes are wiped first because the move assignment may free their buffer without clearing
// it.
void Replace(Bytes& secret, Bytes value) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret = std::move(value);
}

}  // namespace

void HybridDataCryptor::Configure() {
  const std::string key = player::BuildConfiguration::GetSecret(kKeyName);
  const std::string iv = player::BuildConfiguration::GetSecret(kIvName);
  Configure(key, iv);
}

void HybridDataCryptor::Configure(std::string_view keyBase64, std::string_view ivBase64) {
  Bytes key = DecodeSecret(kKeyName, keyBase64, OrvelHot::AesCbc::KEY_SIZE);
  Bytes iv = DecodeSecret(kIvName, ivBase64, OrvelHot::AesCbc::IV_SIZE);
  // Nothing is stored until both texts have decoded; replacing the key earlier could leave a new
  // key beside an old vector.
  Replace(_KEY, std::move(key));
  Replace(_IV, std::move(iv));
}

std::vector<std::string> HybridDataCryptor::ConfigurationProblems() {
  std::vector<std::string> problems;
  for (const auto& [name, size] :
       {std::pair{kKeyName, OrvelHot::AesCbc::KEY_SIZE}, std::pair{kIvName, OrvelHot::AesCbc::IV_SIZE}}) {
    // The try sits inside the loop so that a bad key does not keep the vector from being checked.
    try {
      Bytes decoded = DecodeSecret(name, player::BuildConfiguration::GetSecret(name), size);
      OPENSSL_cleanse(decoded.data(), decoded.size());
    } catch (const player::ConfigurationError& e) {
      problems.push_back(e.what());
    }
  }
  return problems;
}

bool HybridDataCryptor::Configured() {
  return !_KEY.empty() && !_IV.empty();
}

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, ByteBlock source, std::string resultHash, int retryCount,
                                     float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      IsEncrypt(isEncrypt),
      Source(std::move(source)),
      _resultHash(std::move(resultHash)) {
  if (!Configured()) Configure();
}

void HybridDataCryptor::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && (!Source || Source->empty())) Fail("Crypt failed source is null or empty");
}

player::Routine HybridDataCryptor::OperationAction() {
  try {
    _alg = std::make_shared<const OrvelHot::AesCbc>(_KEY, _IV);
    // The task holds its own shares of the cipher and the input, and returns its output.
    _task = player::WorkerPool::Shared().Run<Output>(
        [alg = _alg, source = Source, encrypt = IsEncrypt, hash = !_resultHash.empty()] {
          // A throw here ends the task as faulted and keeps the dereferences below from meeting a
          // null block.
          if (!source) throw std::invalid_argument("no source block");
          Output output{encrypt ? alg->Encrypt(*source) : alg->Decrypt(*source), std::nullopt};
          if (hash) {
            try {
              output.md5 = TaskMD5::OfBytes(output.bytes);
            } catch (...) {
              // No hash: the result check fails this attempt.
            }
          }
          return output;
        });
  } catch (...) {
    DisposeAll();
  }
  if (!_task) {
    if (!Finish()) Fail("Crypt failed create task failed");
    co_return;
  }

  const player::TaskWaitResult waited = co_await player::WaitForTask(_task, Deadline());
  if (waited.Done()) {
    Output& output = _task->Result();
    // Moves the bytes out of the task's result, so only `md5` may still be read from `output`
    // afterwards.
    _result = MakeBlock(std::move(output.bytes));
    if (_resultHash.empty()) {
      Succeed();
    } else {
      // A missing hash becomes the empty text, which cannot equal the expected hash in this
      // branch, so failed hashing counts as a mismatch.
      const std::string md5 = output.md5.value_or("");
      if (md5 == _resultHash) {
        Succeed();
      } else {
        Fail("Crypt result hash not match target=" + _resultHash + " result=" + md5);
      }
    }
  } else if (waited.end == player::TaskWaitEnd::Faulted) {
    // A fault is only logged here, whereas a hash mismatch calls Fail. Another end, such as a
    // passed deadline, sets no outcome in this method.
    Log("Crypt attempt failed: " + waited.faultText);
  }
  DisposeAll();
}

// Does not go through DoCheckInput, so a null source is caught by the throw below and reported
// through Fail with the cipher's own errors.
void HybridDataCryptor::SynchronousOperation() {
  try {
    _alg = std::make_shared<const OrvelHot::AesCbc>(_KEY, _IV);
    if (!Source) throw std::invalid_argument("no source block");
    _result = MakeBlock(IsEncrypt ? _alg->Encrypt(*Source) : _alg->Decrypt(*Source));
    Succeed();
  } catch (const std::exception& e) {
    Fail(std::string("Faile: ") + e.what());
  }
  DisposeAll();
}

void HybridDataCryptor::DisposeAll() {
  SafeDispose(_task);
  SafeDispose(_alg);
}

}  // namespace OrvelHybrid
