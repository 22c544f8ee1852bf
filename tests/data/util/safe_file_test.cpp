// SafeCopyFile and SafeReadBytes: verification by MD5 and the number of tries. A scripted named
// pipe plays a file whose content differs from one open to the next, and counts the opens: each
// try opens the source twice (the copy or read, then the hash).
#include <gtest/gtest.h>

#include <system_error>

#include "data/util/MD5Helper.h"
#include "data/util/TestFiles.h"
#include "data/util/Util.h"

namespace {

using OrvelBuild::Util;
using testfiles::ScriptedPipe;

// Gives the hash text that the failure messages are compared with, made by the same helper the
// hashing tests check.
std::string Md5(const std::string& text) {
  return MD5Helper::String2MD5(text);
}

TEST(SafeReadBytesTest, ReadsAStableFile) {
  testfiles::TempDir dir;
  // The explicit length of 12 keeps the null byte and what follows it, so a read that stopped at
  // the null would be noticed.
  testfiles::Write(dir.File("f"), std::string("stable\0bytes", 12));
  EXPECT_EQ(Util::SafeReadBytes(dir.File("f"), 0), testfiles::Bytes(std::string("stable\0bytes", 12)));
}

TEST(SafeReadBytesTest, ChangingFileIsRetriedThenTheLastFailureIsThrown) {
  struct Case {
    int maxRetryCount;
    std::vector<std::string> contents;  // per open; the last one repeats
    std::optional<std::string> result;  // none: throws
    int opens;
  };
  // The retries allow maxRetryCount + 2 tries, but at least one: 0 gives 2 tries and 4 opens, 3
  // gives 5 tries and 10 opens, and -5 still gives one try. With 0 and a, b, c the first try reads
  // a and hashes b, which differ; the second reads c and hashes the repeated c, so c is returned.
  const Case cases[] = {
      {0, {"same"}, "same", 2},
      {0, {"a", "b", "c"}, "c", 4},
      {0, {"a", "b", "c", "d", "e"}, std::nullopt, 4},
      {1, {"a", "b", "c", "d", "e"}, "e", 6},
      {1, {"a", "b", "c", "d", "e", "f", "g"}, std::nullopt, 6},
      {3, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, std::nullopt, 10},
      {-5, {"a", "b", "c"}, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("maxRetryCount " + std::to_string(c.maxRetryCount) + ", " +
                 std::to_string(c.contents.size()) + " contents");
    testfiles::TempDir dir;
    std::string path = dir.File("pipe");
    ScriptedPipe pipe(path, c.contents);
    if (c.result) {
      EXPECT_EQ(Util::SafeReadBytes(path, c.maxRetryCount), testfiles::Bytes(*c.result));
    } else {
      // The last try read contents[opens-2] and hashed contents[opens-1] from the file.
      std::string read = c.contents[static_cast<std::size_t>(c.opens - 2)];
      // With 0 and five contents the last try is the second: it reads c and hashes d, so these two
      // belong in the message.
      std::string hashed = c.contents[static_cast<std::size_t>(c.opens - 1)];
      try {
        Util::SafeReadBytes(path, c.maxRetryCount);
        ADD_FAILURE() << "no failure thrown";
      } catch (const std::runtime_error& e) {
        // The order in the message matters: the hash of the file comes first, then the hash of the
        // bytes that were read.
        EXPECT_EQ(std::string(e.what()),
                  "Failed to read bytes from " + path + ", md5: " + Md5(hashed) + " vs " + Md5(read));
      }
    }
    // The count also shows that a successful try ends the loop, as further tries would open the
    // pipe again.
    EXPECT_EQ(pipe.Opens(), c.opens);
  }
}

TEST(SafeReadBytesTest, MissingFileThrowsTheReadFailure) {
  testfiles::TempDir dir;
  // A missing file raises the system error from the read itself, not the message about differing
  // hashes.
  EXPECT_THROW(Util::SafeReadBytes(dir.File("missing"), 2), std::system_error);
}

TEST(SafeCopyFileTest, CopiesAndOverwrites) {
  testfiles::TempDir dir;
  testfiles::Write(dir.File("from"), "payload");
  // The old target is longer than the new content, so a copy that did not cut it off would leave a
  // tail behind.
  testfiles::Write(dir.File("to"), "an older and longer payload");
  Util::SafeCopyFile(dir.File("from"), dir.File("to"), 0);
  EXPECT_EQ(testfiles::Read(dir.File("to")), "payload");
}

TEST(SafeCopyFileTest, ChangingSourceIsRetriedThenTheLastFailureIsThrown) {
  struct Case {
    int maxRetryCount;
    std::vector<std::string> contents;
    bool succeeds;
    int opens;
  };
  // With 2 there are up to 4 tries. Seven contents pair up as a/b, c/d, e/f and g/g, so the fourth
  // try succeeds after 8 opens. With nine, the fourth pair is g/h and the copy fails.
  const Case cases[] = {
      {0, {"a", "b", "c"}, true, 4},
      {0, {"a", "b", "c", "d", "e"}, false, 4},
      {2, {"a", "b", "c", "d", "e", "f", "g"}, true, 8},
      {2, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("maxRetryCount " + std::to_string(c.maxRetryCount) + ", " +
                 std::to_string(c.contents.size()) + " contents");
    testfiles::TempDir dir;
    std::string from = dir.File("pipe");
    std::string to = dir.File("copy");
    ScriptedPipe pipe(from, c.contents);
    if (c.succeeds) {
      Util::SafeCopyFile(from, to, c.maxRetryCount);
      // A successful try copies the content that the pipe keeps repeating, which is the last one
      // in the list.
      EXPECT_EQ(testfiles::Read(to), c.contents.back());
    } else {
      // The last try copied contents[opens-2] and then hashed contents[opens-1] from the source.
      std::string copied = c.contents[static_cast<std::size_t>(c.opens - 2)];
      std::string source = c.contents[static_cast<std::size_t>(c.opens - 1)];
      try {
        Util::SafeCopyFile(from, to, c.maxRetryCount);
        ADD_FAILURE() << "no failure thrown";
      } catch (const std::runtime_error& e) {
        // The hash of the source comes before that of the copy, and the content hashed as source
        // was opened after the copied one.
        EXPECT_EQ(std::string(e.what()), "Failed to copy file " + from + " to " + to +
                                             ", md5: " + Md5(source) + " vs " + Md5(copied));
      }
      // After the final failure the target keeps the last copy made; it is neither removed nor put
      // back. A caller that catches the error must not take the target for verified.
      EXPECT_EQ(testfiles::Read(to), copied);
    }
    EXPECT_EQ(pipe.Opens(), c.opens);
  }
}

TEST(SafeCopyFileTest, MissingSourceThrowsAndLeavesTheTarget) {
  testfiles::TempDir dir;
  testfiles::Write(dir.File("to"), "untouched");
  // The source has to be opened before the target is cut off, otherwise a missing source would
  // cost the caller the existing file.
  EXPECT_THROW(Util::SafeCopyFile(dir.File("missing"), dir.File("to"), 1), std::system_error);
  EXPECT_EQ(testfiles::Read(dir.File("to")), "untouched");
}

}  // namespace
