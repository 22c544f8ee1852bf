#pragma once
// The fixture of the end-to-end tests: a fresh E2eWorld per test (kept on disk when the test
// failed) and the checks every successful start and every dialog's report must pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eWorld.h"

constexpr const char* kRelease1Running = "script layer release 1 running";
constexpr const char* kRelease2Running = "script layer release 2 running";

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      world = std::make_unique<E2eWorld>();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  void TearDown() override {
    if (world && HasFailure()) {
      world->KeepFolder();
      std::printf("test folder kept: %s\n", world->Folder().c_str());
    }
  }

  // The end every successful start must reach: the initial scene entered with the latest
  // release loaded, and the local data at the latest version.
  void ExpectOnLatestRelease(const PlayerRun& run) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Printed(kRelease2Running)) << run.output;
    EXPECT_FALSE(run.Printed(kRelease1Running)) << run.output;
    EXPECT_EQ(run.versionAfter, world->HashOf(2)) << run.output;
    EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), world->HashOf(2));
    EXPECT_EQ(world->ManifestHashOut(world->LocalManifest()), world->HashOf(2));
  }

  // Every dialog posted one error report of type 1 with its error text, and nothing else was
  // reported.
  void ExpectReportsOfDialogs(const std::vector<std::string>& dialogs) {
    std::multiset<std::string> reported;
    for (const auto& report : world->Reports()) {
      const auto& form = report.at("form");
      EXPECT_EQ(form.at("t"), "1") << report.dump();
      ASSERT_TRUE(form.at("e_t").is_object()) << report.dump();
      reported.insert(form.at("e_t").at("e").get<std::string>());
    }
    EXPECT_EQ(reported, std::multiset<std::string>(dialogs.begin(), dialogs.end()));
  }

  std::unique_ptr<E2eWorld> world;
};
