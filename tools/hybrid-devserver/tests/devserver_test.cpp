// The dev server over real loopback HTTPS: every request goes through TLS with the server
// certificate checked against the CA the server made.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "DevServer.h"
#include "DevServerOptions.h"
#include "JsonNesting.h"
#include "RawTlsClient.h"
#include "player/Mutex.h"

namespace hybrid_devserver {
namespace {

using devserver_test::GetRequest;
using devserver_test::RawTlsRequest;
using nlohmann::json;
namespace fs = std::filesystem;

// 65536 bytes, passed to the server as max_body. The limit is small so that a test can post a body
// of exactly this size, one byte more and many times more without much traffic.
constexpr std::size_t kMaxBody = 64 * 1024;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty expected
// bytes fails instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parent folders are made first because an ofstream does not create them. An existing file is
// truncated, and the temporary stream closes at the end of the statement, so the bytes are written
// out before the function returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that make a wrong offset or a dropped chunk visible: no two 64 KiB blocks are alike.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The term i / 65536 shifts the values from one block to the next: byte 0 is 0 and byte 1 is
  // 131, while byte 65536 is (65536 * 131 + 1) % 251 = 13. A block sent twice or in the wrong
  // place therefore differs from the expected bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536) % 251);
  return bytes;
}

// Gives each test its own temporary folder, CDN tree and options. SetUp does not start the server:
// a test first changes options_ if it needs to, then calls StartServer. Resetting server_ and
// calling StartServer again restarts on the same state folder.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/devserver_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    cdn_ = dir_ / "cdn";
    WriteFile(cdn_ / "android/H/m", "manifest-bytes");
    WriteFile(cdn_ / "android/H/h", Pattern(200000));
    WriteFile(cdn_ / "android/H/patch/__list", "aa@-@10@-@bb@-@20\n");
    // Shares the leading text "android/H/patch" with the patch folder, which lets the cdn_down
    // test see whether a prefix stops at a folder boundary.
    WriteFile(cdn_ / "android/H/patchnotes", "not under patch/");
    WriteFile(cdn_ / "android/H/empty", "");
    // Both files outside the root carry the same marker text, so one search for "TOP-SECRET" in an
    // answer detects a leak of either.
    WriteFile(dir_ / "outside/secret.txt", "TOP-SECRET-CONTENT");
    WriteFile(dir_ / "cdn2/secret.txt", "TOP-SECRET-CONTENT");
    fs::create_symlink(dir_ / "outside/secret.txt", cdn_ / "escape_link");
    fs::create_symlink(dir_ / "outside", cdn_ / "escape_dir");
    // A relative link resolves against its own folder, so this one leads to dir_/cdn2. A check
    // that merely compares leading text would accept it, because "cdn2" begins with "cdn".
    fs::create_symlink("../cdn2", cdn_ / "sibling");  // a folder whose name starts like the root's
    fs::create_symlink("H/m", cdn_ / "android/inner_link");

    // Port 0 lets the system pick a free port, so test runs do not collide. The real port is known
    // once the server has started, which is why Port and Address ask the server and not options_.
    options_.listen = {{"127.0.0.1", 0}, {"127.0.0.2", 0}, {"127.0.0.3", 0}};
    options_.state_dir = dir_ / "state";
    options_.cdn_root = cdn_;
    options_.l_bg = 7;
    options_.max_body = kMaxBody;
  }

  void TearDown() override {
    // The log callback uses logMutex_ and log_, which are declared after server_ and would be
    // destroyed before it. Ending the server here keeps the callback from touching dead members,
    // and also stops it using the folder removed next.
    server_.reset();
    fs::remove_all(dir_);
  }

  // Builds the server from the present options_ and starts it. The callback takes the lock because
  // lines can arrive from server threads while a test reads the log. A restart keeps the lines
  // already collected.
  void StartServer() {
    server_ = std::make_unique<DevServer>(options_, [this](const std::string& line) {
      player::MutexLock lock(logMutex_);
      log_.push_back(line);
    });
    server_->Start();
  }

  std::string Host(std::size_t listener) const { return options_.listen.at(listener).host; }
  int Port(std::size_t listener) const {
    const std::string address = server_->Listeners().at(listener).address;
    return std::stoi(address.substr(address.rfind(':') + 1));
  }
  std::string Address(std::size_t listener) const { return server_->Listeners().at(listener).address; }

  // Every call makes a new client with its own connection, which checks the server certificate
  // against the CA file of the running server. The read time-out of 60 seconds matters to the
  // delay tests, which hold answers for longer than that.
  std::unique_ptr<httplib::SSLClient> Client(std::size_t listener = 0) const {
    auto client = std::make_unique<httplib::SSLClient>(Host(listener), Port(listener));
    client->set_ca_cert_path(server_->CaCertPath().string());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(60);
    return client;
  }

  // Returns the HTTP status, or -1 if no answer came at all, as after a refused connection, a
  // failed TLS handshake or a time-out. A comparison with an expected status then fails without
  // touching an empty result.
  int Probe(std::size_t listener = 0) const {
    auto result = Client(listener)->Post("/api2/ssoGetIp", "", "text/html;charset=UTF-8");
    return result ? result->status : -1;
  }
  int Status(const std::string& path, std::size_t listener = 0) const {
    auto result = Client(listener)->Get(path.c_str());
    return result ? result->status : -1;
  }

  // Posts a change of the fault switches and returns the state the server answers with. It goes
  // through listener 0, so that listener has to be up. An empty object changes nothing and serves
  // to read the present state. The checks are EXPECT because a fatal ASSERT needs a function
  // returning void.
  json Admin(const json& patch) const {
    auto result = Client()->Post("/admin/faults", patch.dump(), "application/json");
    EXPECT_TRUE(result);
    if (!result) return json();
    EXPECT_EQ(result->status, 200) << result->body;
    return json::parse(result->body);
  }

  // Returns a copy made under the lock, so callers can walk the lines while the server goes on
  // logging.
  std::vector<std::string> Log() const {
    player::MutexLock lock(logMutex_);
    return log_;
  }
  // The access line of a request is written once its answer is out, so wait for it.
  std::vector<std::string> WaitForLogLines(const std::string& part, std::size_t count) const {
    // Waits at most 20 seconds. When time runs out the lines found so far are returned, so the
    // caller has to check the count itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> found;
    while (std::chrono::steady_clock::now() < deadline) {
      // Log() returns the whole log on each pass; without clearing, the same line would be counted
      // again every 5 milliseconds.
      found.clear();
      for (const auto& line : Log())
        if (line.find(part) != std::string::npos) found.push_back(line);
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return found;
  }

  fs::path dir_;
  fs::path cdn_;
  DevServerOptions options_;
  std::unique_ptr<DevServer> server_;
  // Mutable because the const method Log has to lock it.
  mutable player::Mutex logMutex_;
  std::vector<std::string> log_ GUARDED_BY(logMutex_);
};

TEST_F(DevServerTest, ProbeAnswersOnEveryListenerWithTheClientAddress) {
  StartServer();
  for (std::size_t i = 0; i < options_.listen.size(); ++i) {
    auto result = Client(i)->Post("/api2/ssoGetIp", "", "text/html;charset=UTF-8");
    ASSERT_TRUE(result) << Address(i);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(json::parse(result->body),
              (json{{"action", 0}, {"succ", true}, {"err", 0}, {"err_t", 0}, {"ip", "127.0.0.1"}}));
  }
  // A probe with no Content-Length at all has an empty body; it must not wait for more.
  const auto raw = RawTlsRequest(server_->CaCertPath(), Host(1), Port(1),
                                 "POST /api2/ssoGetIp HTTP/1.1\r\nHost: t\r\nAccept: */*\r\n"
                                 "Content-Type: text/html;charset=UTF-8\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(json::parse(raw.body).at("succ"), true);
}

TEST_F(DevServerTest, SsoQueryListsTheCdnRootsAndLogsTheQueryWithTheKeyMasked) {
  StartServer();
  const std::string query = "ch=test_ch&v=3.62.1&au_k=TopSecret42&dev_id=dev-1&uid=77";
  // The second base puts extra folders before /api2/, so the endpoint has to be recognised by the
  // end of its path.
  for (const std::string base : {"/api2/", "/some/prefix/api2/"}) {
    auto result = Client(1)->Get((base + "ssoGetCBundleUrl?" + query).c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // The list holds the first two of the three listeners, with the ports they really got, and
    // l_bg repeats the value set in SetUp.
    const json expected = {
        {"action", 0},
        {"succ", true},
        {"err", 0},
        {"err_t", 0},
        {"bd_url_list", {"https://" + Address(0) + "/cdn", "https://" + Address(1) + "/cdn"}},
        {"l_bg", 7}};
    EXPECT_EQ(json::parse(result->body), expected);
  }
  // Both requests have been answered by now, but their log lines may still be on the way.
  const auto lines = WaitForLogLines("ssoGetCBundleUrl", 2);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines)
    EXPECT_NE(line.find("ch=test_ch&v=3.62.1&au_k=***&dev_id=dev-1&uid=77"), std::string::npos) << line;
  // Looks through the whole log and not just the two access lines, since the key could also leak
  // through another message.
  for (const auto& line : Log()) EXPECT_EQ(line.find("TopSecret42"), std::string::npos) << line;
}

TEST_F(DevServerTest, AdvertisedRootsServeTheDataTree) {
  StartServer();
  auto answer = Client()->Get("/api2/ssoGetCBundleUrl?ch=a&v=1");
  ASSERT_TRUE(answer);
  const json roots = json::parse(answer->body).at("bd_url_list");
  ASSERT_EQ(roots.size(), 2u);
  for (const auto& root : roots) {
    // https://127.0.0.x:port/cdn; the launcher adds "/android" to a root.
    const std::string url = root.get<std::string>() + "/android";
    const std::string hostPort = url.substr(8, url.find('/', 8) - 8);
    const std::string path = url.substr(url.find('/', 8));
    // Built from the advertised text and not with Client(), so that a wrong host or port in the
    // answer makes the test fail.
    httplib::SSLClient client(hostPort.substr(0, hostPort.find(':')),
                              std::stoi(hostPort.substr(hostPort.find(':') + 1)));
    client.set_ca_cert_path(server_->CaCertPath().string());
    client.enable_server_certificate_verification(true);
    auto file = client.Get((path + "/H/h").c_str());
    ASSERT_TRUE(file) << url;
    EXPECT_EQ(file->status, 200);
    // Compared inside EXPECT_TRUE, here and in later tests, so that a mismatch does not print
    // 200000 bytes of binary data.
    EXPECT_TRUE(file->body == ReadFile(cdn_ / "android/H/h")) << url;
  }
}

TEST_F(DevServerTest, ServesFilesUnderTheCdnFolderAndNothingElse) {
  StartServer();
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The large file is 200000 bytes, three full blocks of 65536 and a rest of 3392, so both whole
  // blocks and a short last one are covered. Repeated slashes count as one, and an empty file is a
  // 200 and not a 404.
  const std::vector<Case> cases = {
      {"/cdn/android/H/m", 200, "manifest-bytes"},
      {"/cdn/android/H/h", 200, ReadFile(cdn_ / "android/H/h")},  // several 64 KiB blocks
      {"/cdn/android/H/patch/__list", 200, "aa@-@10@-@bb@-@20\n"},
      {"/cdn/android/H/empty", 200, ""},
      {"/cdn/android//H///m", 200, "manifest-bytes"},
      {"/cdn/android/inner_link", 200, "manifest-bytes"},  // a symlink that stays inside
      {"/cdn/android/H/missing", 404, ""},
      {"/cdn/android/H", 404, ""},  // folders are not listed
      {"/cdn/", 404, ""},
  };
  for (const auto& c : cases) {
    auto result = Client()->Get(c.path.c_str());
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    // The empty body in the 404 rows is a filler, so bodies are compared for 200 alone.
    if (c.status == 200) EXPECT_TRUE(result->body == c.body) << c.path;
  }
}

TEST_F(DevServerTest, PathsThatLeadOutOfTheCdnFolderAreRefused) {
  StartServer();
  // An absolute path, so "/cdn/" + secretPath contains a double slash. Joining an absolute path to
  // a root with the / operator of std::filesystem drops the root, and the last three targets check
  // that this does not happen here.
  const std::string secretPath = (dir_ / "outside/secret.txt").string();
  // Sent byte for byte: ordinary clients would clean up the dot segments before sending.
  const std::vector<std::string> targets = {
      "/cdn/../outside/secret.txt",
      "/cdn/android/../../outside/secret.txt",
      "/cdn/android/H/../../../outside/secret.txt",
      "/cdn/%2e%2e/outside/secret.txt",
      "/cdn/%2E%2E/outside/secret.txt",
      "/cdn/%2e%2e%2foutside%2fsecret.txt",
      "/cdn/android/%2e%2e/%2e%2e/outside/secret.txt",
      "/cdn/..%2foutside/secret.txt",
      "/cdn/.%2e/outside/secret.txt",
      "/cdn/..%5coutside%5csecret.txt",
      "/cdn/%2e%2e%5coutside%5csecret.txt",
      "/cdn/android/H/m%00/../../../outside/secret.txt",
      "/cdn/escape_link",
      "/cdn/escape_dir/secret.txt",
      "/cdn/sibling/secret.txt",
      "/cdn/" + secretPath,
      "/cdn//" + secretPath,
      "/cdn/%2f" + secretPath.substr(1),
  };
  for (const auto& target : targets) {
    const auto answer = RawTlsRequest(server_->CaCertPath(), Host(0), Port(0), GetRequest(target));
    // Without this check a server that is down would look like one that refuses. Either status
    // will do below, since some targets are turned away as bad paths and others may simply name
    // nothing in the folder.
    ASSERT_TRUE(answer.connected) << target;
    EXPECT_TRUE(answer.status == 403 || answer.status == 404) << target << " -> " << answer.status;
    EXPECT_EQ(answer.body.find("TOP-SECRET"), std::string::npos) << target;
  }
  // The state folder next to the CDN folder holds the keys: not reachable either.
  EXPECT_EQ(
      RawTlsRequest(server_->CaCertPath(), Host(0), Port(0), GetRequest("/cdn/../state/ca-key.pem")).status,
      403);
}

TEST_F(DevServerTest, ReportsAreAppendedAsJsonLinesAndReadBack) {
  StartServer();
  // The model name holds a two-byte UTF-8 letter and an ampersand, which must survive form
  // encoding and decoding. The e_t field is a JSON object carried as text.
  const httplib::Params first = {
      {"ch", "test_ch"},
      {"d_id", "dev-1"},
      {"d_m", "Pixel 7 \xc3\xbc & co"},
      {"c_v", "3.62.1"},
      {"e_t",
       R"({"d":"2024-01-02 03-04-05-006","e":"[HT-004] read secondary m failed","x":"2==a,b==H/m","h":"","s":"Linux 6@@Linux","n":2,"t":12.5})"},
      {"t", "1"},
      {"l_u", "77"}};
  auto posted = Client()->Post("/api2/ssoCBundleError", first);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  // e_t that is not a JSON object stays text; a byte that is not UTF-8 must not break the file.
  posted = Client(2)->Post("/x/api2/ssoCBundleError", "ch=c2&e_t=not+json%7B&d_m=%FF%FE&t=5",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);

  for (const std::string path : {"/reports", "/api2/reports"}) {
    auto result = Client(1)->Get(path.c_str());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    const auto reports = json::parse(result->body);
    ASSERT_EQ(reports.size(), 2u) << result->body;
    const auto& form = reports[0].at("form");
    EXPECT_EQ(form.at("ch"), "test_ch");
    EXPECT_EQ(form.at("d_id"), "dev-1");
    EXPECT_EQ(form.at("d_m"), "Pixel 7 \xc3\xbc & co");
    EXPECT_EQ(form.at("c_v"), "3.62.1");
    // A JSON object in e_t comes back as a nested object and not as a string, so the text that was
    // sent is parsed before comparing.
    EXPECT_EQ(form.at("e_t"), json::parse(first.find("e_t")->second));
    EXPECT_EQ(form.at("t"), "1");
    EXPECT_EQ(form.at("l_u"), "77");
    EXPECT_EQ(reports[0].at("from"), "127.0.0.1");
    EXPECT_EQ(reports[1].at("form").at("e_t"), "not json{");
    // Each of the two invalid bytes became the replacement character U+FFFD, which is EF BF BD in
    // UTF-8.
    EXPECT_EQ(reports[1].at("form").at("d_m"), "\xef\xbf\xbd\xef\xbf\xbd");
  }
  std::ifstream file(server_->ReportsPath());
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) {
    // With exceptions switched off, parse returns a discarded value for a bad line, so the loop
    // can report that line and go on.
    EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 2);
  struct stat info {};
  ASSERT_EQ(::stat(server_->ReportsPath().c_str(), &info), 0);
  // The mask leaves the permission bits without the file type: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DevServerTest, ReportsSurviveARestartAndATornLastLine) {
  StartServer();
  ASSERT_EQ(
      Client()->Post("/api2/ssoCBundleError", "ch=one&t=1", "application/x-www-form-urlencoded")->status,
      200);
  // Copied now because server_ is gone when the file is appended to below.
  const fs::path reports = server_->ReportsPath();
  server_.reset();
  // A crash in the middle of a write leaves half a line behind.
  std::ofstream(reports, std::ios::app | std::ios::binary) << R"({"received":"x","form":{"ch":"hal)";
  // The torn line has no newline at its end. If the next report were appended straight after it,
  // both would be unreadable; the expected two entries show that the half line is skipped and
  // "two" stands on a line of its own.
  StartServer();
  ASSERT_EQ(
      Client()->Post("/api2/ssoCBundleError", "ch=two&t=1", "application/x-www-form-urlencoded")->status,
      200);
  auto result = Client()->Get("/reports");
  ASSERT_TRUE(result);
  const auto all = json::parse(result->body);
  ASSERT_EQ(all.size(), 2u) << result->body;
  EXPECT_EQ(all[0].at("form").at("ch"), "one");
  EXPECT_EQ(all[1].at("form").at("ch"), "two");
}

TEST_F(DevServerTest, BodiesOverTheLimitGet413AndAreNotStored) {
  StartServer();
  auto post = [&](std::size_t size) {
    // "ch=" takes 3 bytes, so the body is exactly size bytes long: for 65536 it holds 65533
    // letters. The size must be at least 3, or the subtraction wraps around.
    const std::string body = "ch=" + std::string(size - 3, 'x');
    auto result = Client()->Post("/api2/ssoCBundleError", body, "application/x-www-form-urlencoded");
    return result ? result->status : -1;
  };
  // The limit is inclusive: 65536 bytes pass and 65537 do not. The 4 MiB body is 64 times the
  // limit, and its sender must still receive the 413 and not just a broken connection, which would
  // give -1.
  EXPECT_EQ(post(kMaxBody), 200);
  EXPECT_EQ(post(kMaxBody + 1), 413);
  EXPECT_EQ(post(4 * 1024 * 1024), 413);
  // The same without a length up front: a chunked body that grows past the limit.
  auto chunked = Client()->Post(
      "/api2/ssoCBundleError",
      [](std::size_t offset, httplib::DataSink& sink) {
        // The client calls this again and again with the number of bytes sent so far. It offers 48
        // blocks of 4096 bytes, 196608 in total or three times the limit, and then ends the body.
        if (offset >= 3 * kMaxBody) {
          sink.done();
          return true;
        }
        const std::string block(4096, 'y');
        return sink.write(block.data(), block.size());
      },
      "application/x-www-form-urlencoded");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 413);
  EXPECT_EQ(Probe(), 200);  // the server is still in step afterwards
  auto reports = Client()->Get("/reports");
  ASSERT_TRUE(reports);
  // Just the body of exactly kMaxBody bytes was stored; the refused ones left nothing behind, not
  // even a shortened report.
  EXPECT_EQ(json::parse(reports->body).size(), 1u);
}

// The reader would build and write a deep report recursively and overflow its thread's stack.
TEST_F(DevServerTest, AReportNestingTooDeepIsRefusedWith400) {
  StartServer();
  auto post = [&](const std::string& eT) {
    const httplib::Params form = {{"ch", "deep"}, {"t", "1"}, {"e_t", eT}};
    auto result = Client()->Post("/api2/ssoCBundleError", form);
    return result ? result->status : -1;
  };
  // Wraps the number 1 in depth objects: nested(2) is {"a":{"a":1}}.
  auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
  };
  EXPECT_EQ(post(nested(kMaxJsonDepth)), 200);
  EXPECT_EQ(post(nested(kMaxJsonDepth + 1)), 400);
  // Text in e_t that is not JSON is normally kept as it is, so this 400 shows that the nesting
  // limit applies to the raw text too, whether or not it would parse.
  EXPECT_EQ(post(std::string(20000, '[')), 400);  // not even JSON: refused all the same
  auto admin = Client()->Post("/admin/faults", std::string(20000, '['), "application/json");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->status, 400);
  EXPECT_EQ(Probe(), 200);
  auto reports = Client()->Get("/reports");
  ASSERT_TRUE(reports);
  const auto all = json::parse(reports->body);
  ASSERT_EQ(all.size(), 1u);
  // The report at exactly the limit was kept as an object, so it was really parsed and not stored
  // as plain text.
  EXPECT_TRUE(all[0].at("form").at("e_t").is_object());
}

// Clients that connect and stay silent, or send their request a byte now and then, each hold a
// thread until they finish or time out; they must not leave the listener without one.
TEST_F(DevServerTest, SlowAndIdleClientsDoNotStarveAListener) {
  StartServer();
  // Returns raw file descriptors, which this test owns and closes itself further down.
  const std::vector<int> idle = devserver_test::OpenIdleConnections(Host(0), Port(0), 300);
  ASSERT_EQ(idle.size(), 300u);
  std::vector<std::unique_ptr<devserver_test::RawTlsConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<devserver_test::RawTlsConnection>());
    ASSERT_TRUE(slow.back()->Connect(server_->CaCertPath(), Host(0), Port(0))) << i;
    // The empty line that ends the headers is left out, so the server has to go on waiting for the
    // rest of the request.
    ASSERT_TRUE(slow.back()->Send("POST /api2/ssoGetIp HTTP/1.1\r\nHost: x\r\n"));
  }
  // The slow ones go on sending a header line now and then, well within the read time-out.
  std::promise<void> stop;
  std::shared_future<void> stopped = stop.get_future().share();
  std::thread drip([&] {
    // The wait is both the timer and the stop signal: it times out every 500 milliseconds to send
    // another line, and returns ready as soon as stop is set.
    while (stopped.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready)
      for (auto& connection : slow) connection->Send("X-Slow: 1\r\n");
  });

  // A probe from an ordinary client is served while all of them hold on.
  auto client = Client();
  client->set_read_timeout(20);
  auto probe = client->Post("/api2/ssoGetIp", "", "text/html;charset=UTF-8");
  // The thread is joined and the descriptors are closed before the next ASSERT. A failing ASSERT
  // leaves the function at once, and destroying a thread that is still joinable ends the whole
  // process.
  stop.set_value();
  drip.join();
  for (int fd : idle) ::close(fd);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
}

TEST_F(DevServerTest, TlsUsesTheGeneratedCaAndCertificatesAreReused) {
  StartServer();
  const fs::path state = options_.state_dir;
  for (const char* key : {"ca-key.pem", "server-key.pem"}) {
    struct stat info {};
    ASSERT_EQ(::stat((state / key).c_str(), &info), 0) << key;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
  }
  // The CA is a CA, and the server certificate chains to it and names every loopback address.
  auto readCert = [](const fs::path& path) {
    // Gives an empty pointer if the file cannot be opened or holds no PEM certificate; the ASSERT
    // below catches both. The result owns the certificate.
    FILE* file = std::fopen(path.c_str(), "r");
    X509* cert = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
    if (file) std::fclose(file);
    return X509Ptr(cert);
  };
  const X509Ptr ca = readCert(state / "ca.pem");
  const X509Ptr leaf = readCert(state / "server.pem");
  ASSERT_TRUE(ca && leaf);
  // X509_check_ca has other non-zero results for weaker signs of a CA, so the value 1 is asked for
  // exactly: a version 3 certificate whose basic constraints mark it as a CA.
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  EXPECT_NE(X509_check_ca(leaf.get()), 1);
  // Declared before the context that refers to it, so it is freed after it. X509_STORE_add_cert
  // takes its own reference, and ca stays the owner of the first one.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  X509_STORE_add_cert(store.get(), ca.get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          &X509_STORE_CTX_free);
  X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), nullptr);
  // Makes the verification also require that the certificate may be used by a TLS server, not
  // merely that the chain is valid.
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
  EXPECT_EQ(X509_verify_cert(context.get()), 1);
  for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), ip, 0), 1) << ip;
  EXPECT_EQ(X509_check_host(leaf.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_NE(X509_check_ip_asc(leaf.get(), "127.0.0.9", 0), 1);

  // A client that does not trust our CA is turned away by its own certificate check.
  httplib::SSLClient stranger(Host(0), Port(0));
  stranger.enable_server_certificate_verification(true);
  stranger.set_connection_timeout(5);
  EXPECT_FALSE(stranger.Post("/api2/ssoGetIp", "", "text/html"));

  // Certificates are compared byte for byte across restarts. Had the CA been made anew, clients
  // that already trust the old one would be turned away.
  const std::string caPem = ReadFile(state / "ca.pem");
  const std::string serverPem = ReadFile(state / "server.pem");
  server_.reset();
  StartServer();
  EXPECT_EQ(ReadFile(state / "ca.pem"), caPem);
  EXPECT_EQ(ReadFile(state / "server.pem"), serverPem);
  // Without its server certificate the store makes a new one under the same CA.
  server_.reset();
  // Just the server certificate goes; the CA pair and server-key.pem stay. The probe at the end
  // then checks the new certificate against the unchanged CA.
  fs::remove(state / "server.pem");
  StartServer();
  EXPECT_EQ(ReadFile(state / "ca.pem"), caPem);
  EXPECT_NE(ReadFile(state / "server.pem"), serverPem);
  EXPECT_EQ(Probe(), 200);
}

// The first start creates the state folder, then the CA key is overwritten. The constructor itself
// must throw, so a broken key is noticed before any listener is started.
TEST_F(DevServerTest, AnUnreadableCaIsNotReplacedSilently) {
  StartServer();
  server_.reset();
  WriteFile(options_.state_dir / "ca-key.pem", "not a key");
  EXPECT_THROW({ DevServer broken(options_, nullptr); }, std::runtime_error);
}

TEST_F(DevServerTest, ARefusedListenerIsNotBoundUntilSwitchedBack) {
  // Before anything is bound the third listener is known by its configured address, port 0
  // included, so that is the form to name it by.
  options_.faults.refuse = {"127.0.0.3:0"};
  StartServer();
  EXPECT_FALSE(server_->Listeners().at(2).running);
  EXPECT_EQ(Probe(0), 200);

  // Both are saved while the listener is up, to name it in the refuse list and to compare its port
  // after it comes back.
  const std::string second = Address(1);
  const int port = Port(1);
  const json state = Admin({{"refuse", {second}}});
  EXPECT_EQ(state.at("listeners").at(1).at("running"), false);
  EXPECT_EQ(RawTlsRequest(server_->CaCertPath(), Host(1), port, GetRequest("/reports")).connected, false);
  EXPECT_EQ(Probe(0), 200);

  // The empty list frees both: listener 1 returns, and listener 2, refused since the start, is
  // bound for the first time.
  Admin({{"refuse", json::array()}});
  EXPECT_EQ(Port(1), port);  // back on the same port, so the configured URL works again
  EXPECT_EQ(Probe(1), 200);
  EXPECT_EQ(Probe(2), 200);
}

TEST_F(DevServerTest, AListenerCanRefuseItselfThroughItsOwnAdminEndpoint) {
  StartServer();
  // The request arrives on the very listener it shuts down. The 200 must still go out before the
  // listener closes, and closing must not wait for the request that asked for it.
  auto result = Client(0)->Post("/admin/faults", json{{"refuse", {Address(0)}}}.dump(), "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_FALSE(RawTlsRequest(server_->CaCertPath(), Host(0), Port(0), GetRequest("/reports")).connected);
  // Admin() would go through listener 0, which is down now, so the switch back is posted to
  // listener 1.
  auto back = Client(1)->Post("/admin/faults", R"({"refuse":[]})", "application/json");
  ASSERT_TRUE(back);
  EXPECT_EQ(Probe(0), 200);
}

TEST_F(DevServerTest, SsoAnswersAreHeldWhileTheDelayIsOn) {
  StartServer();
  // Ten minutes, far beyond the client's read time-out of 60 seconds, so a 200 further down can
  // come only from an early release and not from the delay running out.
  Admin({{"sso_delay_ms", 600000}});
  auto held = std::async(std::launch::async, [this] { return Probe(1); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Lowering the delay before the request is held would prove nothing, so wait until the server
  // counts it.
  while (server_->HeldSsoAnswers() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server_->HeldSsoAnswers(), 1);
  EXPECT_EQ(Status("/cdn/android/H/m"), 200);  // the CDN is not held
  // A wait of zero just asks whether the probe is done; timeout means it is still waiting for its
  // answer.
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  Admin({{"sso_delay_ms", 0}});  // lowering the delay releases the held answer
  EXPECT_EQ(held.get(), 200);
  EXPECT_EQ(server_->HeldSsoAnswers(), 0);
}

TEST_F(DevServerTest, StopDoesNotWaitForAHeldAnswer) {
  StartServer();
  Admin({{"sso_delay_ms", 600000}});
  auto held = std::async(std::launch::async, [this] { return Probe(0); });
  while (server_->HeldSsoAnswers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server_->Stop();
  // Waits for the probe to end and ignores its value: the client may have received an answer or
  // lost its connection.
  held.get();
  EXPECT_EQ(server_->HeldSsoAnswers(), 0);
}

// One counter is shared by all listeners and kinds of player request: a probe on listener 0, a
// bundle query on 1 and a file on 2 use up the three failures. The report request between them
// does not count, and the counter stops at 0.
TEST_F(DevServerTest, FailNextCountsDownOverPlayerRequestsOnly) {
  StartServer();
  Admin({{"fail_next", 3}, {"error_status", 503}});
  EXPECT_EQ(Probe(0), 503);
  EXPECT_EQ(Status("/reports"), 200);  // reports and admin are never failed
  EXPECT_EQ(Status("/api2/ssoGetCBundleUrl?ch=a&v=1", 1), 503);
  EXPECT_EQ(Status("/cdn/android/H/m", 2), 503);
  EXPECT_EQ(Probe(0), 200);
  EXPECT_EQ(Status("/cdn/android/H/m"), 200);
  EXPECT_EQ(Admin(json::object()).at("faults").at("fail_next"), 0);
}

TEST_F(DevServerTest, ErrorRateIsRepeatableForASeed) {
  StartServer();
  // Sets the switches, then sends 40 probes one after another over the three listeners in turn.
  // The outcome is a string with '.' for each 200 and 'x' for anything else, so two runs can be
  // compared as text.
  auto run = [&](const json& switches) {
    Admin(switches);
    std::string outcomes;
    for (int i = 0; i < 40; ++i) outcomes += Probe(static_cast<std::size_t>(i) % 3) == 200 ? '.' : 'x';
    return outcomes;
  };
  EXPECT_EQ(run({{"error_rate", 1.0}}), std::string(40, 'x'));
  EXPECT_EQ(run({{"error_rate", 0.0}}), std::string(40, '.'));
  const std::string first = run({{"error_rate", 0.5}, {"error_seed", 42}});
  EXPECT_NE(first.find('x'), std::string::npos) << first;
  EXPECT_NE(first.find('.'), std::string::npos) << first;
  // Naming the seed again restarts the sequence; otherwise this run would continue where the first
  // one stopped and give another string.
  EXPECT_EQ(run({{"error_rate", 0.5}, {"error_seed", 42}}), first);
  EXPECT_NE(run({{"error_rate", 0.5}, {"error_seed", 43}}), first);
}

TEST_F(DevServerTest, CorruptFlipsOneServedByteAndLeavesTheFileAlone) {
  StartServer();
  const std::string original = ReadFile(cdn_ / "android/H/h");
  struct Case {
    std::string entry;
    std::size_t flipped;
  };
  // An entry is a path with an optional offset after '@', and a leading slash makes no difference.
  // Without an offset the middle byte is flipped, 100000 here, and an offset past the end falls
  // back to the last byte, 199999.
  const std::vector<Case> cases = {
      {"android/H/h@10", 10},
      {"android/H/h@0", 0},
      {"/android/H/h@65537", 65537},  // in the second block the server reads
      {"android/H/h", original.size() / 2},
      {"android/H/h@99999999", original.size() - 1},
  };
  for (const auto& c : cases) {
    // Each call replaces the earlier list. If entries added up, the flipped byte of the previous
    // case would show in this answer too.
    Admin({{"corrupt", {c.entry}}});
    auto result = Client()->Get("/cdn/android/H/h");
    ASSERT_TRUE(result) << c.entry;
    ASSERT_EQ(result->body.size(), original.size()) << c.entry;
    std::string expected = original;
    // XOR with 0xFF inverts all eight bits, so the byte differs from the original whatever its
    // value was.
    expected[c.flipped] = static_cast<char>(expected[c.flipped] ^ 0xFF);
    EXPECT_TRUE(result->body == expected) << c.entry;
    EXPECT_EQ(Status("/cdn/android/H/m"), 200);
    EXPECT_EQ(Client()->Get("/cdn/android/H/m")->body, "manifest-bytes") << "other files stay intact";
  }
  Admin({{"corrupt", json::array()}});
  EXPECT_TRUE(Client()->Get("/cdn/android/H/h")->body == original);
  EXPECT_TRUE(ReadFile(cdn_ / "android/H/h") == original);
}

// A client resuming a download asks for the rest of a file: answered like a CDN, with the file's
// ETag, and the log line shows the range asked for.
TEST_F(DevServerTest, RangesAreAnsweredLikeACdnAndLogged) {
  StartServer();
  const std::string original = ReadFile(cdn_ / "android/H/h");
  auto whole = Client()->Get("/cdn/android/H/h");
  ASSERT_TRUE(whole);
  const std::string etag = whole->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  // "bytes=-5" asks for the last five bytes, so it starts at 200000 - 5 = 199995. A start equal to
  // the file size is already out of range and gets 416. An If-Range that does not match the ETag,
  // or more than one range, gets the whole file with 200.
  const struct Case {
    std::string range;
    std::string ifRange;
    int status;
    std::size_t from;    // the body is original.substr(from, length)
    std::size_t length;  // npos: to the end
    std::string contentRange;
  } cases[] = {
      {"bytes=199000-", "", 206, 199000, std::string::npos, "bytes 199000-199999/200000"},
      {"bytes=10-19", "", 206, 10, 10, "bytes 10-19/200000"},
      {"bytes=-5", "", 206, 199995, std::string::npos, "bytes 199995-199999/200000"},
      {"bytes=100-", etag, 206, 100, std::string::npos, "bytes 100-199999/200000"},
      {"bytes=100-", "\"another\"", 200, 0, std::string::npos, ""},
      {"bytes=200000-", "", 416, 0, 0, "bytes */200000"},
      {"bytes=1-2,5-6", "", 200, 0, std::string::npos, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " " + c.ifRange);
    httplib::Headers headers = {{"Range", c.range}};
    if (!c.ifRange.empty()) headers.emplace("If-Range", c.ifRange);
    auto result = Client()->Get("/cdn/android/H/h", headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    // A missing header reads as an empty string, so the rows with an empty contentRange check that
    // a full answer carries no Content-Range.
    EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
    EXPECT_EQ(result->get_header_value("ETag"), etag);
    if (c.status != 416)
      EXPECT_TRUE(result->body == original.substr(c.from, c.length)) << result->body.size();
  }
  EXPECT_EQ(WaitForLogLines("GET /cdn/android/H/h 206 range bytes=199000-", 1).size(), 1u);

  // A flipped byte stays at its place in the file, whatever the range.
  Admin({{"corrupt", {"android/H/h@199500"}}});
  auto part = Client()->Get("/cdn/android/H/h", httplib::Headers{{"Range", "bytes=199000-"}});
  ASSERT_TRUE(part);
  std::string expected = original.substr(199000);
  // The part starts at 199000, so file offset 199500 is index 500 of the body.
  expected[500] = static_cast<char>(expected[500] ^ 0xFF);
  EXPECT_TRUE(part->body == expected);
}

TEST_F(DevServerTest, CdnDownAnswers503ForItsPrefixOnly) {
  StartServer();
  // The prefix covers whole folder names: everything below patch/ is down, even a missing file,
  // which gives 503 and not 404, while patchnotes is still served.
  Admin({{"cdn_down", {"android/H/patch"}}});
  EXPECT_EQ(Status("/cdn/android/H/patch/__list"), 503);
  EXPECT_EQ(Status("/cdn/android/H/patch/missing"), 503);
  EXPECT_EQ(Status("/cdn/android/H/patchnotes"), 200);
  EXPECT_EQ(Status("/cdn/android/H/m"), 200);

  // A URL prefix takes down one root and leaves the other up.
  Admin({{"cdn_down", {"https://" + Address(1) + "/cdn/android"}}});
  EXPECT_EQ(Status("/cdn/android/H/m", 1), 503);
  EXPECT_EQ(Status("/cdn/android/H/m", 0), 200);
  EXPECT_EQ(Probe(1), 200);  // the SSO endpoints on that listener still answer

  Admin({{"cdn_down", {"/"}}});
  EXPECT_EQ(Status("/cdn/android/H/m", 0), 503);
  // Even with the whole CDN down, a path leading out of the folder gets 403, so the path is judged
  // before the fault switch.
  EXPECT_EQ(
      RawTlsRequest(server_->CaCertPath(), Host(0), Port(0), GetRequest("/cdn/../outside/secret.txt")).status,
      403);
  Admin({{"reset", true}});
  EXPECT_EQ(Status("/cdn/android/H/m", 0), 200);
}

TEST_F(DevServerTest, BadAdminRequestsChangeNothing) {
  StartServer();
  // A delay of 5 gives the state a value that was set on purpose, so a bad request that cleared
  // the switches would show as a difference.
  Admin({{"fail_next", 0}, {"sso_delay_ms", 5}});
  const json before = Admin(json::object()).at("faults");
  // The last body pairs a valid fail_next with a refuse of the wrong type. All of it must be
  // refused: applying the fields one by one would leave fail_next at 2.
  const std::vector<std::string> bodies = {
      "not json",
      R"([1,2])",
      R"({"fail_nxt": 1})",
      R"({"error_rate": 1.5})",
      R"({"error_rate": "half"})",
      R"({"error_status": 200})",
      R"({"sso_delay_ms": -1})",
      R"({"corrupt": ["android/H/h@x"]})",
      R"({"refuse": ["127.0.0.9:1"]})",
      R"({"fail_next": 2, "refuse": "127.0.0.1:1"})",
  };
  for (const auto& body : bodies) {
    auto result = Client()->Post("/admin/faults", body, "application/json");
    ASSERT_TRUE(result) << body;
    EXPECT_EQ(result->status, 400) << body;
    EXPECT_EQ(Admin(json::object()).at("faults"), before) << body;
  }
}

TEST_F(DevServerTest, PlainHttpModeServesTheSameEndpoints) {
  options_.http = true;
  StartServer();
  httplib::Client client(Host(0), Port(0));
  auto result = client.Post("/api2/ssoGetIp", "", "text/html;charset=UTF-8");
  ASSERT_TRUE(result);
  EXPECT_EQ(json::parse(result->body).at("ip"), "127.0.0.1");
  auto query = client.Get("/api2/ssoGetCBundleUrl?ch=a&v=1");
  ASSERT_TRUE(query);
  EXPECT_EQ(json::parse(query->body).at("bd_url_list").at(0), "http://" + Address(0) + "/cdn");
}

}  // namespace
}  // namespace hybrid_devserver
