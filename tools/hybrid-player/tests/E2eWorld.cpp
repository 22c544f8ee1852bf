/*
 * Builds a throwaway world for one end-to-end test in a temporary folder: an app folder, a CDN
 * tree served by nginx over HTTPS, and a dev server, with certificates and keys of its own. The
 * constructor makes certificates, ports and the app folder in that order, because the build config
 * names the trust file and the ports. Releases are then packed with hybrid-pack and copied into
 * the CDN tree, the servers are started, and RunPlayer runs the player and gathers its output,
 * dialogs and CDN requests. The tools and servers run as child processes, and failures in setting
 * up are thrown as std::runtime_error with the tool's output or the server's log.
 */
#include "E2eWorld.h"

#include "support/RefusedPort.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kNginx = "/usr/sbin/nginx";

std::string RandomBase64(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("RAND_bytes failed");
  // Base64 turns every 3 bytes, rounded up, into 4 characters, and EVP_EncodeBlock also writes a
  // closing zero byte, hence the extra 1. For 32 bytes the buffer has 4 * 11 + 1 = 45 characters
  // and the text 44.
  std::string text(4 * ((bytes + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), raw.data(),
                                     static_cast<int>(raw.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Two lower-case digits per byte, so 8 bytes give 16 characters.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("RAND_bytes failed");
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char b : raw) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// A curl write callback must return the number of bytes it was given; a different number makes
// curl fail the transfer, and HttpStatus would then report 0.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string ArgsText(const std::string& program, const std::vector<std::string>& args) {
  std::string text = program;
  for (const auto& a : args) text += " " + a;
  return text;
}

}  // namespace

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const fs::path& path, const std::string& text) {
  // Written aside and moved over the target, so that a server reading it meanwhile sees either
  // the old or the new bytes.
  const fs::path temp = path.string() + ".writing";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the stream, so a full disk shows in the check that follows. It must come
  // before the rename, or a short file could replace the good one.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + temp.string());
  // The temporary file lies in the same folder as the target, which keeps both on one file system,
  // as a replacing rename needs.
  fs::rename(temp, path);
}

// The digits are upper case, and callers compare the result as text, so the case matters.
std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

std::vector<CdnRequest> PlayerRun::RequestsEndingWith(const std::string& suffix) const {
  std::vector<CdnRequest> found;
  for (const auto& request : cdnRequests) {
    // The size test comes first because the subtraction is unsigned and would wrap round for a
    // path shorter than the suffix.
    if (request.path.size() >= suffix.size() &&
        request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(request);
  }
  return found;
}

E2eWorld::E2eWorld() {
  if (!fs::exists(kNginx))
    throw std::runtime_error(
        std::string(kNginx) +
        " is missing: the end-to-end tests serve the CDN tree with nginx; install the Debian "
        "package nginx (./dev.sh test does)");
  // A static, so curl is initialised once per process however many worlds are made; a failure is
  // remembered and thrown for later worlds too.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curlReady) throw std::runtime_error("curl_global_init failed");

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hybrid-e2e-XXXXXX";
  // mkdtemp replaces the six X in place, so from here on `pattern` holds the name of the folder it
  // made.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  _folder = pattern;
  _app = _folder / "app";
  _data = _folder / "data";
  _content = _folder / "content";
  _devState = _folder / "devserver";
  fs::create_directories(_content);
  fs::create_directories(CdnTree());

  _pki = TestPki::Make(_folder / "pki");
  // The dev server makes its CA in its state folder; the player trusts it and the test's CA.
  const ToolRun printCa = RunTool(HYBRID_DEVSERVER_PROGRAM, {"--state", _devState.string(), "--print-ca"});
  if (printCa.status != 0) throw std::runtime_error("hybrid-devserver --print-ca failed: " + printCa.output);
  std::string devCa;
  std::istringstream lines(printCa.output);
  for (std::string line; std::getline(lines, line);) {
    // The tool's output includes its standard error, so lines that are not the path of an existing
    // file are passed over. If several lines name a file, the last one counts.
    if (!Trim(line).empty() && fs::exists(Trim(line))) devCa = Trim(line);
  }
  if (devCa.empty()) throw std::runtime_error("hybrid-devserver --print-ca named no file: " + printCa.output);
  _trust = _folder / "pki" / "trust.pem";
  // PEM certificates can simply be joined in one file. HttpStatus needs both: the test's CA for
  // nginx and the dev server's CA for the dev server.
  WriteFileText(_trust, ReadFileText(_pki.caCert) + ReadFileText(devCa));

  _nginxPort = testsupport::FreeLoopbackPort();
  _devPort = testsupport::FreeLoopbackPort();
  // Nothing may listen on the refused port, so it must differ from the two ports on which this
  // world starts its own servers later.
  do {
    _refusedPort = testsupport::RefusedPort();
  } while (_refusedPort == _nginxPort || _refusedPort == _devPort);
  // Comes last because it writes _trust and the ports into the build config.
  MakeAppFolder();
}

E2eWorld::~E2eWorld() {
  // The servers keep files open in the folder and write to it, so they are stopped before it is
  // removed.
  if (_devServer) _devServer->Stop();
  if (_nginx) _nginx->Stop();
  std::error_code ec;
  // The error code overload is used so that a failed removal does not throw out of the destructor.
  if (!_keep) fs::remove_all(_folder, ec);
}

// Fills the app folder the player is started on: texts, runtime data, dialog templates, the build
// config, and two bundles made by hybrid-pack. The config must be complete before PackRelease
// runs, since packing reads it.
void E2eWorld::MakeAppFolder() {
  fs::create_directories(_app / "resources");
  fs::create_directories(_app / "package");
  fs::copy(fs::path(HYBRID_SOURCE_DIR) / "resources" / "Text", _app / "resources" / "Text",
           fs::copy_options::recursive);
  WriteFileText(
      _app / "resources" / "RuntimeData.json",
      nlohmann::json{{"_hybridID", kHybridId}, {"_version", "1.0.0"}, {"_hasMaxSdk", false}}.dump());
  // The app's built-in dialog templates: the repair dialog and the age notice.
  for (const char* name : {"GameMessageBox.json", "GameReportMessageBox.json"})
    fs::copy_file(Templates() / name, _app / "resources" / name);
  // The build's secrets, new for every world.
  const std::string sso = "https://127.0.0.1:" + std::to_string(_devPort) + "/api2/";
  // The key and the IV are random bytes in Base64, 32 and 16 of them, 44 and 24 characters long.
  // Since they differ between worlds, data packed in one world does not match the config of
  // another.
  nlohmann::json config = {
      {"ssoBaseUrls", nlohmann::json::array({sso})},
      {"dataKey", RandomBase64(32)},
      {"dataIV", RandomBase64(16)},
      {"identityKey", RandomHex(8)},
      {"caFile", _trust.string()},
      // The demo script layer's lists for the network diagnosis.
      {"scriptImageName", "GameLogic"},
      {"demoServerCdnUrls", nlohmann::json::array({NginxRoot()})},
      {"demoServerGameUrls", nlohmann::json::array({"127.0.0.1:" + std::to_string(_devPort)})}};
  WriteFileText(BuildConfig(), config.dump(1));

  const ToolRun bundle = RunTool(
      HYBRID_PACK_PROGRAM,
      {"bundle", "--out", (_app / "package" / "hybrid_initial.orvbundle").string(), "--scene",
       "InitialScene=" + (fs::path(HYBRID_SOURCE_DIR) / "demo" / "content" / "InitialScene.json").string()});
  if (bundle.status != 0) throw std::runtime_error("hybrid-pack bundle failed: " + bundle.output);
  PackScripts(false);
}

fs::path E2eWorld::Templates() {
  return fs::path(HYBRID_SOURCE_DIR) / "demo" / "content" / "templates";
}

// Can be called again to change the switch: it rewrites switches.lua and packs the whole script
// bundle anew to the same path. The generated file enters the bundle as lua2/demo/switches.lua,
// beside the demo's Lua folder, which is put under lua2/.
void E2eWorld::PackScripts(bool raiseLuaError) {
  const fs::path switches = _folder / "switches.lua";
  WriteFileText(switches,
                std::string("return { raiseLuaError = ") + (raiseLuaError ? "true" : "false") + " }\n");
  const ToolRun bundle = RunTool(
      HYBRID_PACK_PROGRAM, {"bundle", "--out", (_app / "package" / "demo_scripts.orvbundle").string(),
                            "--text-dir", "lua2/=" + (fs::path(HYBRID_SOURCE_DIR) / "demo" / "lua").string(),
                            "--text", "lua2/demo/switches.lua=" + switches.string(), "--template",
                            "MessageBox=" + (Templates() / "MessageBox.json").string(), "--template",
                            "ToastUI=" + (Templates() / "ToastUI.json").string(), "--template",
                            "GameUI=" + (Templates() / "GameUI.json").string()});
  if (bundle.status != 0) throw std::runtime_error("hybrid-pack bundle failed: " + bundle.output);
}

// Makes the input of one release in a folder named after its parameters, such as r2-0 for release
// 2 with no variant and no padding. The same parameters lead to the same folder, so packing a
// release twice starts from the same bytes although the padding is random.
fs::path E2eWorld::ReleaseDescription(int release, const std::string& variant, std::size_t metadataBytes) {
  const std::string tag = "r" + std::to_string(release) + variant + "-" + std::to_string(metadataBytes);
  const fs::path folder = _content / tag;
  const fs::path description = folder / "release.json";
  // The description is written last, so its presence means that the files it names are there.
  if (fs::exists(description)) return description;
  fs::create_directories(folder);
  std::string body = "metadata of the e2e game logic, release " + tag + "\n";
  // Random bytes hardly compress, so metadata padded this way stays about `metadataBytes` larger
  // even if it is packed.
  std::string padding(metadataBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(padding.data()), static_cast<int>(padding.size())) != 1)
    throw std::runtime_error("RAND_bytes failed");
  WriteFileText(folder / "meta.txt", body + padding);
  const ToolRun meta = RunTool(HYBRID_PACK_PROGRAM,
                               {"metadata", "--name", "GameLogic", "--body", (folder / "meta.txt").string(),
                                "--out", (folder / "GameLogic.meta").string()});
  if (meta.status != 0) throw std::runtime_error("hybrid-pack metadata failed: " + meta.output);
  // Release 1 takes the first demo image; any other number takes the second.
  fs::copy_file(release == 1 ? DEMO_RELEASE1_IMAGE : DEMO_RELEASE2_IMAGE, folder / "game_logic.so");
  const nlohmann::json json = {{"hybridID", kHybridId},
                               {"version", release},
                               {"metadataImages", {"GameLogic.meta"}},
                               {"codeImages", {{{"file", "game_logic.so"}, {"name", "GameLogic"}}}}};
  WriteFileText(description, json.dump(1));
  return description;
}

// Packs one release into `out` and returns the hash read back from the manifest it wrote there,
// not one computed here. `history` is the folder handed from one release to the next. The CDN tree
// is not touched until Deploy copies `out` into it.
std::string E2eWorld::PackRelease(int release, const fs::path& out, const fs::path& history,
                                  const std::optional<fs::path>& packageOut, const std::string& variant,
                                  const std::optional<fs::path>& signKey, std::size_t metadataBytes) {
  std::vector<std::string> args = {"build",
                                   "--release",
                                   ReleaseDescription(release, variant, metadataBytes).string(),
                                   "--config",
                                   BuildConfig().string(),
                                   "--out",
                                   out.string(),
                                   "--history",
                                   history.string()};
  if (packageOut) {
    args.push_back("--package-out");
    args.push_back(packageOut->string());
  }
  if (signKey) {
    args.push_back("--sign");
    args.push_back(signKey->string());
  }
  const ToolRun build = RunTool(HYBRID_PACK_PROGRAM, args);
  if (build.status != 0) throw std::runtime_error(ArgsText("hybrid-pack", args) + " failed: " + build.output);
  return ManifestHashOut(out / "android" / kHybridId / "m");
}

std::string E2eWorld::MakeSigningKey(const fs::path& keyFile) const {
  const ToolRun keygen = RunTool(HYBRID_PACK_PROGRAM, {"keygen", "--out", keyFile.string()});
  if (keygen.status != 0) throw std::runtime_error("hybrid-pack keygen failed: " + keygen.output);
  // keygen leaves the public key beside the private one with .pub added; it is trimmed so that it
  // can be used as a single value.
  return Trim(ReadFileText(keyFile.string() + ".pub"));
}

// Rewrites the whole config file. A value of "" removes the key, so a key cannot be set to an
// empty text this way. Releases packed earlier are not packed again, so a change meant for packing
// must come before PackRelease.
void E2eWorld::SetConfigValue(const std::string& key, const nlohmann::json& value) {
  nlohmann::json config = nlohmann::json::parse(ReadFileText(BuildConfig()));
  if (value == "")
    config.erase(key);
  else
    config[key] = value;
  WriteFileText(BuildConfig(), config.dump(1));
}

void E2eWorld::Deploy(const fs::path& out) {
  // The old tree goes first; copying over it would leave files of the earlier release that the new
  // one no longer has.
  fs::remove_all(CdnTree() / "android");
  fs::copy(out / "android", CdnTree() / "android", fs::copy_options::recursive);
  fs::copy_file(out / "tester", CdnTree() / "tester", fs::copy_options::overwrite_existing);
}

// Release 1 is put into the app's package folder and release 2 alone is deployed, so the app ships
// with the older release while the CDN offers the newer one. The order matters: both use one
// history folder, and release 2 is packed with what release 1 left in it.
void E2eWorld::PublishTwoReleases() {
  const fs::path history = _folder / "history";
  _hashes[1] = PackRelease(1, _folder / "publish1", history, _app / "package");
  _hashes[2] = PackRelease(2, _folder / "publish2", history, std::nullopt);
  Deploy(_folder / "publish2");
}

std::string E2eWorld::ManifestHashOut(const fs::path& storedManifest) const {
  const ToolRun inspect =
      RunTool(HYBRID_PACK_PROGRAM, {"inspect", "--config", BuildConfig().string(), storedManifest.string()});
  if (inspect.status != 0) throw std::runtime_error("hybrid-pack inspect failed: " + inspect.output);
  // The tool's standard output and error arrive joined, so this parse succeeds only if the tool
  // printed nothing but the JSON.
  const nlohmann::json record = nlohmann::json::parse(inspect.output);
  return record.at("fields").at("_hashOut").get<std::string>();
}

ToolRun E2eWorld::RunTool(const std::string& program, const std::vector<std::string>& args) const {
  ChildProcess child(program, args);
  ToolRun run;
  // A tool that takes longer than 120 seconds is killed and has no status. An empty optional is
  // not equal to 0, so the callers' `status != 0` treats that as a failure too.
  run.status = child.Finish(std::chrono::seconds(120));
  run.output = child.Output();
  return run;
}

std::string E2eWorld::NginxRoot() const {
  return "https://127.0.0.1:" + std::to_string(_nginxPort);
}
std::string E2eWorld::DownRoot() const {
  return NginxRoot() + "/down";
}
std::string E2eWorld::SlowRoot() const {
  return NginxRoot() + "/slow";
}

// Returns the status of a GET, or 0 when there was no HTTP answer: connection refused, certificate
// not accepted, or 5 seconds passed. An error status such as 403 or 503 still counts as an answer,
// because curl is not told to fail on it.
long E2eWorld::HttpStatus(const std::string& url) const {
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, _trust.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
  // Keeps curl from using signals for its timeouts, which would act on the whole test process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

void E2eWorld::StartNginx() {
  const fs::path nginx = _folder / "nginx";
  fs::create_directories(nginx / "temp");
  const std::string dir = nginx.string();
  std::ostringstream conf;
  // With the daemon and the master process off, nginx stays the one process that was started, so
  // Stop and Running act on the server itself. The temp paths point into the test folder because
  // the built-in ones may not be writable for an ordinary user. Under /down/ every request gets
  // 503; /slow/ serves the same tree at a limited rate, its alias mapping /slow/android/x to
  // android/x in the CDN tree.
  conf << "daemon off;\n"
       << "master_process off;\n"
       << "worker_processes 1;\n"
       << "pid " << dir << "/nginx.pid;\n"
       << "error_log " << dir << "/error.log info;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  access_log " << dir << "/access.log;\n"
       << "  client_body_temp_path " << dir << "/temp/body;\n"
       << "  proxy_temp_path " << dir << "/temp/proxy;\n"
       << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n"
       << "  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
       << "  scgi_temp_path " << dir << "/temp/scgi;\n"
       << "  default_type application/octet-stream;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << _nginxPort << " ssl;\n"
       << "    server_name 127.0.0.1;\n"
       << "    ssl_certificate " << _pki.serverCert.string() << ";\n"
       << "    ssl_certificate_key " << _pki.serverKey.string() << ";\n"
       << "    root " << CdnTree().string() << ";\n"
       << "    location /down/ { return 503; }\n"
       << "    location /slow/ { alias " << CdnTree().string() << "/; limit_rate " << kSlowBytesPerSecond
       << "; }\n"
       << "  }\n"
       << "}\n";
  WriteFileText(nginx / "nginx.conf", conf.str());
  // The -e option sets the error log for the time before the config is read; without it nginx
  // would first try its built-in path.
  _nginx = std::make_unique<ChildProcess>(
      kNginx, std::vector<std::string>{"-p", dir + "/", "-e", dir + "/error.log", "-c", dir + "/nginx.conf"},
      std::map<std::string, std::string>{}, (nginx / "nginx.out").string());
  // Ready when it answers over HTTPS with the test's certificate (any status).
  for (int i = 0; i < 200; ++i) {
    if (HttpStatus(NginxRoot() + "/") != 0) return;
    // A server that has already exited will not answer, so the wait ends early and its log goes
    // into the error. Otherwise the pauses add up to 200 * 50 ms = 10 seconds.
    if (!_nginx->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::error_code ec;
  // The error log may be missing if nginx failed early, so it is checked first. nginx.out needs no
  // check, as ChildProcess creates it before the start.
  const std::string log = fs::exists(nginx / "error.log", ec) ? ReadFileText(nginx / "error.log") : "";
  throw std::runtime_error("nginx did not answer on " + NginxRoot() + ": " + log +
                           ReadFileText(nginx / "nginx.out"));
}

// Starts the dev server with the given CDN roots in their order, or with nginx's root when the
// list is empty. Passing DownRoot or SlowRoot lets a test put a failing or slow CDN in front of a
// working one.
void E2eWorld::StartDevServer(std::vector<std::string> cdnRoots) {
  if (cdnRoots.empty()) cdnRoots.push_back(NginxRoot());
  std::vector<std::string> args = {"--state", _devState.string(), "--listen",
                                   "127.0.0.1:" + std::to_string(_devPort)};
  for (const auto& root : cdnRoots) {
    args.push_back("--cdn-url");
    args.push_back(root);
  }
  const fs::path log = _folder / "devserver.log";
  _devServer = std::make_unique<ChildProcess>(HYBRID_DEVSERVER_PROGRAM, args,
                                              std::map<std::string, std::string>{}, log.string());
  const std::string probe = "https://127.0.0.1:" + std::to_string(_devPort) + "/reports";
  for (int i = 0; i < 200; ++i) {
    // Unlike the wait for nginx, this asks for status 200, so the report page itself must work
    // before a test goes on.
    if (HttpStatus(probe) == 200) return;
    if (!_devServer->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("hybrid-devserver did not answer on " + probe + ": " + ReadFileText(log));
}

// The size serves as a bookmark: RunPlayer takes it before a run and reads the log from there. A
// log that does not exist yet counts as 0.
std::uintmax_t E2eWorld::AccessLogSize() const {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(_folder / "nginx" / "access.log", ec);
  return ec ? 0 : size;
}

std::vector<CdnRequest> E2eWorld::AccessLogFrom(std::uintmax_t offset) const {
  std::vector<CdnRequest> requests;
  std::error_code ec;
  if (!fs::exists(_folder / "nginx" / "access.log", ec)) return requests;
  const std::string text = ReadFileText(_folder / "nginx" / "access.log");
  // Matches the request part of nginx's default log format: "GET /android/x HTTP/1.1" 206 gives
  // GET, /android/x and 206. Entries without such a part are skipped.
  static const std::regex line(R"re("(\w+) (\S+) HTTP/[0-9.]+" (\d{3}) )re");
  // The offset is limited to the size of the text because substr throws when it starts past the
  // end.
  std::istringstream lines(text.substr(std::min<std::size_t>(offset, text.size())));
  for (std::string entry; std::getline(lines, entry);) {
    std::smatch match;
    if (std::regex_search(entry, match, line)) requests.push_back({match[1], match[2], std::stoi(match[3])});
  }
  return requests;
}

// The player's own limit of 90 seconds lies below the 150 seconds RunPlayer waits, so a stuck
// player can still end by itself and print its summary. The extra arguments come last.
std::vector<std::string> E2eWorld::PlayerArgs(int maxDialogs, bool autoRetry,
                                              const std::vector<std::string>& extraArgs) const {
  std::vector<std::string> args = {"--app", _app.string(), "--data", _data.string()};
  if (autoRetry) args.insert(args.end(), {"--auto-retry", "1"});
  args.insert(args.end(), {"--max-dialogs", std::to_string(maxDialogs), "--timeout", "90"});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return args;
}

// Runs the player to its end, reading its output line by line as it comes, and returns what the
// checks need. `onLine` is called while the player still runs, so a test can act at a certain
// line, for example with KillRunningPlayer.
PlayerRun E2eWorld::RunPlayer(int maxDialogs, const std::vector<std::string>& fileStops,
                              const std::function<void(const std::string&)>& onLine,
                              const std::vector<std::string>& extraArgs) {
  // Must be taken before the player starts, or its first requests would be missed; requests of
  // earlier runs lie before it.
  const std::uintmax_t logOffset = AccessLogSize();
  std::vector<std::string> args;
  for (const std::string& point : fileStops) args.insert(args.end(), {"--file-stop", point});
  const std::vector<std::string> usual = PlayerArgs(maxDialogs, true, extraArgs);
  args.insert(args.end(), usual.begin(), usual.end());
  // File stops need the separate player program built for them; runs without stops use the normal
  // one.
  ChildProcess player(fileStops.empty() ? HYBRID_PLAYER_PROGRAM : HYBRID_PLAYER_FAULTS_PROGRAM, args);
  _runningPlayer = player.Pid();
  PlayerRun run;
  bool inDialog = false;
  static const std::regex summary(R"(^\s+(data version before|data version after|update path):\s+(.*)$)");
  run.status = player.Finish(std::chrono::seconds(150), [&](const std::string& line) {
    // A dialog is printed as a header line followed by lines that start with a bar. Only the first
    // of these is kept, as the flag is cleared after it, so each dialog adds at most one entry to
    // run.dialogs.
    if (line.rfind("+-- dialog", 0) == 0) {
      inDialog = true;
    } else if (inDialog && line.rfind("| ", 0) == 0) {
      run.dialogs.push_back(line.substr(2));
      inDialog = false;
    }
    std::smatch match;
    if (std::regex_match(line, match, summary)) {
      const std::string value = Trim(match[2]);
      if (match[1] == "data version before") run.versionBefore = value;
      if (match[1] == "data version after") run.versionAfter = value;
      if (match[1] == "update path") run.updatePath = value;
    }
    if (onLine) onLine(line);
  });
  // Cleared because the pid is free for reuse once Finish has reaped the player, and a late kill
  // could hit another process.
  _runningPlayer = -1;
  run.output = player.Output();
  run.cdnRequests = AccessLogFrom(logOffset);
  return run;
}

void E2eWorld::KillRunningPlayer() {
  // The check is essential: kill with pid -1 sends the signal to every process the user may
  // signal, and with 0 to the test's own process group.
  if (_runningPlayer > 0) ::kill(_runningPlayer, SIGKILL);
}

// Reads the reports the dev server has stored so far, one JSON object per line in the order of the
// file. No file means no reports yet; a line that is not valid JSON throws.
std::vector<nlohmann::json> E2eWorld::Reports() const {
  std::vector<nlohmann::json> reports;
  std::error_code ec;
  if (!fs::exists(_devState / "reports.jsonl", ec)) return reports;
  std::istringstream lines(ReadFileText(_devState / "reports.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (!Trim(line).empty()) reports.push_back(nlohmann::json::parse(line));
  }
  return reports;
}
