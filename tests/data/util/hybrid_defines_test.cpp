/*
 * Checks when a path counts as occupied: while some process holds the file open for writing, or
 * when the path exists but cannot be opened. Closed files, files open for reading, missing paths
 * and folders count as free. The tests hold real descriptors, one of them in a forked child, and
 * ask again after the release.
 */
#include "data/util/HybridDefines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "data/util/TestFiles.h"

namespace {

using OrvelHybrid::HybridDefines;

class IsFileOccupiedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _path = _dir.File("data");
    testfiles::Write(_path, "content");
  }
  testfiles::TempDir _dir;
  std::string _path;
};

TEST_F(IsFileOccupiedTest, ClosedMissingAndFolderPathsAreFree) {
  EXPECT_FALSE(HybridDefines::IsFileOccupied(_path));
  EXPECT_FALSE(HybridDefines::IsFileOccupied(_dir.File("missing")));
  std::filesystem::create_directory(_dir.File("folder"));
  EXPECT_FALSE(HybridDefines::IsFileOccupied(_dir.File("folder")));
}

TEST_F(IsFileOccupiedTest, WriterInThisProcessOccupiesTheFileReaderDoesNot) {
  for (int flags : {O_WRONLY, O_RDWR, O_WRONLY | O_APPEND}) {
    // Each round opens and closes its own descriptor, so the check after close also shows that the
    // previous answer is not remembered.
    int fd = ::open(_path.c_str(), flags);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(HybridDefines::IsFileOccupied(_path)) << "flags " << flags;
    ::close(fd);
    EXPECT_FALSE(HybridDefines::IsFileOccupied(_path)) << "flags " << flags;
  }
  int reader = ::open(_path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(HybridDefines::IsFileOccupied(_path));
  ::close(reader);
}

TEST_F(IsFileOccupiedTest, WriterInAnotherProcessOccupiesTheFile) {
  // Two pipes order the two processes: the child reports on `ready` that the file is open, and the
  // end of `release` tells it to finish. No sleep is needed.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Child: hold the file open for writing until the parent closes its end of `release`.
    ::close(ready[0]);
    ::close(release[1]);
    int fd = ::open(_path.c_str(), O_WRONLY);
    char byte = fd >= 0 ? 'y' : 'n';
    // The child leaves through _exit, so it does not run the test program's exit handlers a second
    // time.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
    char ignored;
    // read returns 0 once every write end of `release` is closed. That is why the child closed its
    // own copy first; with it open, this loop would not end.
    while (::read(release[0], &ignored, 1) > 0) {
    }
    ::_exit(fd >= 0 ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  // The parent has closed its write end of `ready`, so if the child dies early this read returns 0
  // and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_TRUE(HybridDefines::IsFileOccupied(_path));
  ::close(release[1]);
  int status = 0;
  // Waiting for the child guarantees that its descriptor is closed before the last check.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  EXPECT_FALSE(HybridDefines::IsFileOccupied(_path));
}

TEST_F(IsFileOccupiedTest, PathThatCannotBeOpenedIsOccupied) {
  // A socket exists at its path but cannot be opened as a file, whoever runs the test.
  std::string socketPath = _dir.File("sock");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating null, which the copy below includes.
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(HybridDefines::IsFileOccupied(socketPath));
  ::close(sock);
}

}  // namespace
