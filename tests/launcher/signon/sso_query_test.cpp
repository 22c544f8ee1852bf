// The SSO query's parts: the query text built from channel, version and identity values, the
// answer check with every way an answer can fail, and the remote data roots taken from it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/operators/HybridWebDataReader.h"
#include "launcher/signon/SignonFixture.h"

namespace signontest {
namespace {

using OrvelHybrid::HybridDuplicate;
using OrvelHybrid::HybridNetTestUtility;
using OrvelHybrid::HybridWebDataReader;

// The raw query parameters of "ssoGetCBundleUrl?..." by name, in order, still encoded.
std::vector<std::pair<std::string, std::string>> Params(const std::string& queryText) {
  // A wrong prefix is reported but does not stop the parse. Text shorter than the prefix gives an
  // empty list, because the start is then already past the end.
  const std::string prefix = "ssoGetCBundleUrl?";
  EXPECT_EQ(queryText.rfind(prefix, 0), 0u) << queryText;
  std::vector<std::pair<std::string, std::string>> params;
  std::size_t start = prefix.size();
  // The `<=` lets a trailing '&' show up as one more pair with an empty name, so a stray separator
  // is not lost. The loop still ends, since the last pair moves `start` to size + 1.
  while (start <= queryText.size()) {
    std::size_t end = queryText.find('&', start);
    if (end == std::string::npos) end = queryText.size();
    const std::string pair = queryText.substr(start, end - start);
    // Splitting at the first '=' keeps a later raw '=' inside the value. Nothing is decoded here,
    // so "au_k=k%26uid%3D1" stays one pair named au_k.
    const std::size_t eq = pair.find('=');
    params.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
    start = end + 1;
  }
  return params;
}

TEST_F(SignonTest, TheQueryTextCarriesEachIdentityValueOnlyWhenItHasOneAndEncoded) {
  struct Case {
    const char* name;
    std::string channel;                  // stored "ChannelName"; "" for the default
    std::optional<std::string> authKey;   // stored "AuthKey"
    bool damagedTunnel;                   // the auth key's file cannot be read: the getter throws
    std::optional<std::string> deviceId;  // the host's answer; none: the host throws
    std::int64_t userId;
    std::string expected;
  };
  // A missing auth key or device id drops its whole pair, while user 0 is still sent as "uid=0".
  // The encoding cases use values that would change the query's structure if passed raw: "k&uid=1"
  // would end au_k at "k" and add a second uid.
  const std::vector<Case> cases = {
      {"all three", "", "ak-123", false, "dev-0001", 777,
       "ssoGetCBundleUrl?ch=orvel_google&v=1.0.0&au_k=ak-123&dev_id=dev-0001&uid=777"},
      {"no auth key, no device id, user 0", "", std::nullopt, false, std::nullopt, 0,
       "ssoGetCBundleUrl?ch=orvel_google&v=1.0.0&uid=0"},
      {"throwing auth key getter drops only its pair", "dev_channel", std::nullopt, true, "d-2", 5,
       "ssoGetCBundleUrl?ch=dev_channel&v=1.0.0&dev_id=d-2&uid=5"},
      {"unreserved characters stay", "", "AZaz09-._~", false, "x.y_z~1", 1,
       "ssoGetCBundleUrl?ch=orvel_google&v=1.0.0&au_k=AZaz09-._~&dev_id=x.y_z~1&uid=1"},
      {"'&', '=', '#' and others are encoded", "", "k&uid=1", false, "a#b c/d?", 2,
       "ssoGetCBundleUrl?ch=orvel_google&v=1.0.0&au_k=k%26uid%3D1&dev_id=a%23b%20c%2Fd%3F&uid=2"},
      {"the channel name is encoded by the same rule", "qa build&v=9", std::nullopt, false, std::nullopt, 3,
       "ssoGetCBundleUrl?ch=qa%20build%26v%3D9&v=1.0.0&uid=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run in one fixture, so settings, identity state and both files are cleared first;
    // otherwise a value from the case before could fill a pair this case expects to be absent.
    // Removing a file that does not exist is no error.
    player::StoredSettings::DeleteAll();
    HybridDuplicate::ResetState();
    fs::remove(persistent / "tunnel");
    fs::remove(persistent / "dvid.bin");
    if (!c.channel.empty()) player::StoredSettings::SetString("ChannelName", c.channel);
    if (c.authKey) player::StoredSettings::SetString("AuthKey", *c.authKey);
    // The temporary stream closes at the end of this statement, so the unreadable text is on disk
    // before the query is built.
    if (c.damagedTunnel) std::ofstream(persistent / "tunnel") << "not an encrypted key";
    // The host method registered in Prepare() reads this member at call time, so assigning it is
    // enough, and an empty optional makes the call throw.
    hostDeviceId = c.deviceId;
    HybridDuplicate::SetUserId(c.userId);

    const std::string query = HybridStart::BuildQueryText();
    EXPECT_EQ(query, c.expected);
    // However the values read, the query has exactly the pairs it should, in order.
    std::vector<std::string> names;
    // Comparing names apart from values shows which pair is missing, extra or out of place when
    // the full text differs.
    for (const auto& [name, value] : Params(query)) names.push_back(name);
    std::vector<std::string> expectedNames;
    for (const auto& [name, value] : Params(c.expected)) expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames);
  }
}

// Reads `body` (served with `status`) through a web reader and hands the reader to the check.
struct AnswerCheckTest : SignonTest {
  // Uses the certificate files of the base fixture, which are built before this member, so the CA
  // file set in Prepare() covers this server too.
  testsupport::LoopbackHttpServer cdnSso{serverFiles.certFile, serverFiles.keyFile};
  int served = 0;

  bool Check(const std::string& body) {
    // Every call gets its own path ("/answer1", "/answer2", ...), so a new body does not depend on
    // replacing an earlier handler.
    const std::string path = "/answer" + std::to_string(++served);
    cdnSso.Get(path, [body](const RecordedRequest&) { return Reply::Text(body); });
    auto reader = std::make_shared<HybridWebDataReader>(cdnSso.Url(path), "", 2, 30.f, false);
    bool done = false;
    // The lambda captures nothing on purpose: it is a temporary that dies with this statement, and
    // a suspended coroutine would lose its captures. Parameters live in the coroutine frame, so
    // the copied pointer keeps the reader alive while the routine waits.
    launcher->StartRoutine([](std::shared_ptr<HybridWebDataReader> r, bool& flag) -> player::Routine {
      co_await r->Operation();
      flag = true;
    }(reader, done));
    EXPECT_TRUE(Run([&] { return done; }, 120.0));
    return launcher->CheckSsoAnswer(*reader);
  }
};

TEST_F(AnswerCheckTest, EveryBranchOfTheAnswerCheck) {
  // An empty optional means different things by field: for `storedBackground` the key must be
  // absent, for `cdnUrls` the list must still be unset, and for `roots` nothing is compared in
  // that case.
  struct Case {
    const char* name;
    std::string body;
    bool passes;
    std::optional<int> storedBackground;              // "orv_loadingbg" afterwards
    std::optional<std::vector<std::string>> cdnUrls;  // HybridCDNUrls afterwards
    std::optional<std::vector<std::string>> roots;    // remote data roots afterwards
    const char* logLine;                              // a line the check logs
  };
  const std::vector<Case> cases = {
      {"empty body", "", false, std::nullopt, std::nullopt, std::nullopt, " returns nothing"},
      {"a JSON value that is no object", "[1,2]", false, std::nullopt, std::nullopt, std::nullopt,
       "resultObject: null"},
      {"succ false", R"({"succ":false,"l_bg":4,"bd_url_list":["https://c/x"]})", false, std::nullopt,
       std::nullopt, std::nullopt,
       "resultObject: action=0 succ=False err=0 err_t=0 bundleUrlList=https://c/x"},
      {"succ true, no list", R"({"succ":true,"l_bg":3})", false, 3, std::nullopt, std::nullopt,
       "resultObject: action=0 succ=True err=0 err_t=0 bundleUrlList=[EMPTY]"},
      {"succ true, empty list", R"({"succ":true,"l_bg":6,"bd_url_list":[]})", false, 6, std::nullopt,
       std::nullopt, "resultObject: action=0 succ=True err=0 err_t=0 bundleUrlList=[EMPTY]"},
      {"succ true, only empty entries", R"({"action":2,"succ":true,"l_bg":5,"bd_url_list":["",""]})", false,
       5, std::vector<std::string>{"", ""}, std::nullopt,
       "resultObject: action=2 succ=True err=0 err_t=0 bundleUrlList=,"},
      {"succ true, no https entry", R"({"succ":true,"l_bg":1,"bd_url_list":["http://c/x","file:///tmp/x"]})",
       false, 1, std::vector<std::string>{"http://c/x", "file:///tmp/x"}, std::nullopt,
       "resultObject: action=0 succ=True err=0 err_t=0 bundleUrlList=http://c/x,file:///tmp/x"},
      {"succ true, an https entry among others",
       R"({"succ":true,"bd_url_list":["HTTP://c0/x","https://c9/y","ftp://c/z"]})", true, 0,
       std::vector<std::string>{"HTTP://c0/x", "https://c9/y", "ftp://c/z"},
       std::vector<std::string>{"https://c9/y/android"},
       "resultObject: action=0 succ=True err=0 err_t=0 bundleUrlList=HTTP://c0/x,https://c9/y,ftp://c/z"},
      {"succ true, usable entries",
       R"({"succ":true,"l_bg":2,"bd_url_list":["https://c1/x/","","https://c2\\\\"]})", true, 2,
       std::vector<std::string>{"https://c1/x/", "", "https://c2\\\\"},
       std::vector<std::string>{"https://c1/x/android", "https://c2/android"},
       "resultObject: action=0 succ=True err=0 err_t=0 bundleUrlList=https://c1/x/,,https://c2\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, URL list and logs start fresh for each case so that leftovers cannot satisfy its
    // checks. The launcher's roots are not reset, which is what the checks after the loop rely on.
    player::StoredSettings::DeleteAll();
    HybridNetTestUtility::HybridCDNUrls.reset();
    logs.clear();
    EXPECT_EQ(Check(c.body), c.passes);
    if (c.storedBackground) {
      // HasKey tells a stored 0 from a missing key, and the default of -1 below differs from all
      // the expected values.
      EXPECT_TRUE(player::StoredSettings::HasKey("orv_loadingbg"));
      EXPECT_EQ(player::StoredSettings::GetInt("orv_loadingbg", -1), *c.storedBackground);
    } else {
      EXPECT_FALSE(player::StoredSettings::HasKey("orv_loadingbg"));
    }
    EXPECT_EQ(HybridNetTestUtility::HybridCDNUrls, c.cdnUrls);
    if (c.roots) EXPECT_EQ(launcher->RemoteDataRoots(), c.roots);
    bool logged = false;
    for (const auto& line : logs) logged |= line.find(c.logLine) != std::string::npos;
    EXPECT_TRUE(logged) << c.logLine;
  }
  // Only the passing answer set roots.
  EXPECT_EQ(launcher->RdrCount(), 2);
  EXPECT_EQ(launcher->RdrDesc(), "https://c1/x/android,https://c2/android");

  // Text that is no JSON makes the check throw, which the retry runner counts as a failed check;
  // so does a number its field cannot hold, before anything of the answer is used.
  EXPECT_THROW(Check("<html>502</html>"), std::exception);
  // The last case left a background of 2, which would spoil the check that the throwing answers
  // store nothing.
  player::StoredSettings::DeleteAll();
  for (const char* body : {R"({"succ":true,"l_bg":1e300,"bd_url_list":["https://c/x"]})",
                           R"({"succ":true,"err":-1e300,"bd_url_list":["https://c/x"]})",
                           R"({"succ":true,"l_bg":2147483648,"bd_url_list":["https://c/x"]})"}) {
    // Apart from the number, these bodies would pass, with succ true and an https entry.
    // 2147483648 is one above the largest 32-bit int, so it tests the exact upper edge, while the
    // 1e300 values lie far outside.
    EXPECT_THROW(Check(body), std::exception) << body;
  }
  EXPECT_FALSE(player::StoredSettings::HasKey("orv_loadingbg"));
  EXPECT_EQ(launcher->RdrDesc(), "https://c1/x/android,https://c2/android");
}

TEST_F(SignonTest, RemoteDataRootsLoseEveryTrailingSeparatorBeforeTheAndroidFolder) {
  // Count -1 with "__INIT__" means roots were never set, which stays distinct from 0 with
  // "__EMPTY__" after an empty list was given.
  EXPECT_EQ(launcher->RdrCount(), -1);
  EXPECT_EQ(launcher->RdrDesc(), "__INIT__");
  launcher->SetRemoteDataRoots({});
  EXPECT_EQ(launcher->RdrCount(), 0);
  EXPECT_EQ(launcher->RdrDesc(), "__EMPTY__");

  // Slashes and backslashes are stripped in any mix, but just at the end: the backslash inside
  // "b\c" stays. "/" loses everything and becomes "/android".
  const std::map<std::string, std::string> cases = {
      {"https://cdn/a", "https://cdn/a/android"},
      {"https://cdn/a/", "https://cdn/a/android"},
      {"https://cdn/a\\", "https://cdn/a/android"},
      {"https://cdn/a//\\/", "https://cdn/a/android"},
      {"https://cdn/a/b\\c/", "https://cdn/a/b\\c/android"},
      {"/", "/android"},
  };
  std::vector<std::string> in, expected;
  for (const auto& [from, to] : cases) {
    in.push_back(from);
    expected.push_back(to);
  }
  launcher->SetRemoteDataRoots(in);
  EXPECT_EQ(launcher->RemoteDataRoots(), expected);
  EXPECT_EQ(launcher->RdrCount(), static_cast<int>(expected.size()));
  std::string joined;
  for (const auto& root : expected) joined += (joined.empty() ? "" : ",") + root;
  EXPECT_EQ(launcher->RdrDesc(), joined);
  // Setting roots selects none of them; the current index is still -1.
  EXPECT_EQ(launcher->CurrentRemoteDataRootIndex(), -1);

  // An empty list keeps the roots there are.
  launcher->SetRemoteDataRoots({});
  // With roots present, an empty list no longer leads to "__EMPTY__" as it did at the start of the
  // test.
  EXPECT_EQ(launcher->RemoteDataRoots(), expected);
  EXPECT_EQ(launcher->RdrDesc(), joined);
}

}  // namespace
}  // namespace signontest
