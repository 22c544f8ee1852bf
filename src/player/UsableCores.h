#pragma once
// How many cores this process may run on: the CPUs of its affinity mask (a process started
// through taskset or in a CPU-limited container sees fewer than the machine has), or the
// machine's count where the mask cannot be read. At least 1. Any thread.
namespace player {

unsigned UsableCores();

}  // namespace player
