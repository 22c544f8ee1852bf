#pragma once
// The launcher flow as the benchmark runs it, in a process of its own (so that its peak resident
// memory is the flow's alone): the data stages of the start component (local pair, update, code
// loading) and the entry into "InitialScene", on a real-clock engine whose frame loop runs at
// kFlowFps (or another rate, to see how much of a flow is waiting for frames), against a CDN on
// loopback served by the parent process.
#include <string>

namespace bench {

constexpr int kFlowFps = 60;
// The same flow with frames a millisecond apart: what is left is the work, not the frame pacing.
constexpr int kUnpacedFlowFps = 1000;

// The child's main: `root` holds the folders and files the parent prepared ("package",
// "persistent", "resources", "build_config.json", "expect.txt" with the MD5 texts the local
// pair must end with); `cdnBase` is the CDN's URL; `fps` the frame rate. Prints "key value" lines on stdout:
// elapsed_ms, longest_frame_ms, frames, waits (how often a step waited for a later
// frame, from the frame numbers of the diagnostic texts), pair_ok, dialog, read_bytes, peak_rss. Returns 0
// when the scene was entered with the expected pair.
int RunFlowChild(const std::string& root, const std::string& cdnBase, int fps);

}  // namespace bench
