// Compiled by the ctest test thread_safety_check, which passes only when the compiler refuses it
// for reading a field that a mutex guards without holding the lock: the annotations of
// player/ThreadAnnotations.h and -Wthread-safety are in force for project code.
#include "player/Mutex.h"

namespace {

struct Counter {
  player::Mutex mutex;
  int count GUARDED_BY(mutex) = 0;

  int Read() { return count; }  // the fault: no MutexLock
};

}  // namespace

int main() {
  Counter counter;
  return counter.Read();
}
