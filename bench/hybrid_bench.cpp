// hybrid-bench: every performance figure of the launcher's data path beside its floor, measured
// in one run on the same buffers, printed as one table (`./dev.sh bench`). Each timed figure is
// the median of several repetitions; figures and floors alternate so that the machine's load
// affects both alike. The launcher flows run in child processes of this program (`--flow-child`)
// so that their peak resident memory is their own.
#include <bzlib.h>
#include <curl/curl.h>
#include <divsufsort.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include "CertificateStore.h"
#include "bench/BenchContent.h"
#include "bench/BenchFlow.h"
#include "bench/BenchRender.h"
#include "bench/BenchTable.h"
#include "data/bsdiff/BSDiffMaker.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/changelist/BinarySerializer.h"
#include "data/crypto/Base64.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/stream/MemoryStream.h"
#include "data/util/MD5Helper.h"
#include "launcher/start/ManifestParser.h"
#include "player/Engine.h"
#include "player/HeapTuning.h"
#include "player/SceneComponent.h"
#include "player/UsableCores.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/code/MetadataImage.h"
#include "rtl/RTL.h"

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRepetitions = 5;
constexpr int kPatchRepetitions = 15;
constexpr int kFlowRuns = 3;
// hybrid-pack diff takes seconds per run: fewer runs than the other figures.
constexpr int kDiffRepetitions = 3;
constexpr std::size_t kReleaseSize = std::size_t{64} << 20;
constexpr std::size_t kImages = 4;
constexpr const char* kHybridId = "hybbench";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double TimeMs(F&& f) {
  const auto start = SteadyClock::now();
  f();
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Medians of a figure and its floor, measured alternately.
struct Pair {
  double figure;
  double floor;
};
Pair Alternate(int reps, const std::function<void()>& figure, const std::function<void()>& floor) {
  std::vector<double> a, b;
  for (int i = 0; i < reps; ++i) {
    a.push_back(TimeMs(figure));
    b.push_back(TimeMs(floor));
  }
  return {Median(a), Median(b)};
}

double MedianMs(int reps, const std::function<void()>& f) {
  std::vector<double> v;
  for (int i = 0; i < reps; ++i) v.push_back(TimeMs(f));
  return Median(v);
}

volatile std::uint8_t g_sink;

// ---- floors built from the libraries directly ----

void OpenSslMd5(const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("md5");
  g_sink = digest[0];
}

void OpenSslSha256(std::span<const std::uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256");
  g_sink = digest[0];
}

struct RawCipher {
  Bytes key, iv;
  // AES-256-CBC with padding over `in` into `out` (sized by the caller).
  std::size_t Run(bool encrypt, const Bytes& in, Bytes& out) const {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
    if (EVP_CipherFinal_ex(ctx, out.data() + len, &fin) != 1) throw std::runtime_error("cipher final");
    EVP_CIPHER_CTX_free(ctx);
    return static_cast<std::size_t>(len + fin);
  }
};

// Decompresses one bzip2 block into a discarded 1 MiB buffer; returns the bytes that came out.
std::size_t Bunzip(std::span<const std::uint8_t> block) {
  static thread_local Bytes out(1 << 20);
  bz_stream bz{};
  BZ2_bzDecompressInit(&bz, 0, 0);
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(block.data()));
  bz.avail_in = static_cast<unsigned>(block.size());
  std::size_t total = 0;
  for (;;) {
    bz.next_out = reinterpret_cast<char*>(out.data());
    bz.avail_out = static_cast<unsigned>(out.size());
    const int rc = BZ2_bzDecompress(&bz);
    total += out.size() - bz.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) throw std::runtime_error("bzip2 block damaged");
  }
  BZ2_bzDecompressEnd(&bz);
  g_sink = out[0];
  return total;
}

std::int64_t HeaderValue(const Bytes& patch, int at) {
  return OrvelHot::BSDiffPatch::ReadInt64(patch, at);
}

void WriteSynced(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

void ReadFileInto(const std::string& path, Bytes& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path);
  std::size_t done = 0;
  for (;;) {
    if (done == buffer.size()) buffer.resize(buffer.size() + (1 << 20));
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  g_sink = buffer[0];
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- the frame loop for single operators ----

// A bare component that runs routines.
class RoutineHost final : public player::SceneComponent {};

// Runs one operator's routine on a real-clock frame loop at `fps` and returns its time.
template <class Op>
double RunOperator(player::Engine& engine, RoutineHost& host,
                   const std::function<std::shared_ptr<Op>()>& make, int fps, bool& ok) {
  const auto start = SteadyClock::now();
  std::shared_ptr<Op> op = make();
  const std::uint64_t id = host.StartRoutine(op->Operation());
  engine.RunRealtime([&] { return !host.IsRoutineRunning(id); }, fps);
  const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
  ok = ok && op->Success();
  return ms;
}

// ---- child processes ----

struct ChildResult {
  int status = -1;
  std::string out;
  double maxRssBytes = 0;
  double ms = 0;
};

ChildResult RunChild(const std::vector<std::string>& args) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = SteadyClock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  ChildResult result;
  if (rc != 0) {
    ::close(pipeFd[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.maxRssBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return result;
}

std::map<std::string, double> ParseValues(const std::string& text) {
  std::map<std::string, double> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    at = end + 1;
  }
  return values;
}

// ---- the CDN on loopback ----

// The CDN speaks HTTPS, as every CDN the launcher reads from must: a private CA and a server
// certificate for the loopback address (the dev server's certificate store) in `tlsFolder`.
class Cdn {
 public:
  explicit Cdn(const fs::path& tlsFolder) : _certificates(tlsFolder, [](const std::string&) {}) {
    _certificates.EnsureServer({});
    _server = std::make_unique<httplib::SSLServer>(_certificates.ServerCertPath().c_str(),
                                                   _certificates.ServerKeyPath().c_str());
    if (!_server->is_valid()) throw std::runtime_error("the bench CDN could not load its certificate");
    // Answers go out without Nagle's delay, as a CDN's tuned servers send them; otherwise every
    // small answer waits for the client's delayed acknowledgement (40 ms), in flows and floors alike.
    // (The packaged server library is compiled, so only this setter changes it.)
    _server->set_tcp_nodelay(true);
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Cdn() {
    _server->stop();
    _thread.join();
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(_port) + "/cdn"; }
  std::string Url(const std::string& relative) const {
    return Base() + "/android/" + kHybridId + "/" + relative;
  }
  // The CA the launcher and the floor's transfers trust.
  fs::path CaFile() const { return _certificates.CaCertPath(); }
  // Serves `content` at the hybrid folder's `relative` path; set before any client asks.
  void Put(const std::string& relative, const Bytes& content) {
    auto body = std::make_shared<std::string>(content.begin(), content.end());
    _server->Get("/cdn/android/" + std::string(kHybridId) + "/" + relative,
                 [body](const httplib::Request&, httplib::Response& res) {
                   res.set_content(*body, "application/octet-stream");
                 });
  }

 private:
  hybrid_devserver::CertificateStore _certificates;
  std::unique_ptr<httplib::SSLServer> _server;
  int _port = 0;
  std::thread _thread;
};

// Raw loopback transfer of the given URLs with one libcurl handle over the same verified TLS as
// the launcher's; returns the bytes received.
std::size_t CurlFetch(const std::vector<std::string>& urls, const fs::path& caFile) {
  static CURL* curl = curl_easy_init();
  std::size_t total = 0;
  for (const auto& url : urls) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void* user) -> size_t {
          *static_cast<std::size_t*>(user) += size * n;
          return size * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("loopback transfer failed: " + url);
  }
  return total;
}

// The folders and files of a player whose package and local pair hold `local`: what a flow child
// starts from (see BenchFlow.h).
void PrepareRoot(const fs::path& root, const std::string& config, const Release& local) {
  fs::remove_all(root);
  fs::create_directories(root / "package");
  fs::create_directories(root / "persistent");
  fs::create_directories(root / "resources");
  fs::copy(fs::path(HYBRID_SOURCE_DIR) / "resources" / "Text", root / "resources" / "Text",
           fs::copy_options::recursive);
  {
    std::ofstream(root / "resources" / "RuntimeData.json")
        << "{\"_hybridID\":\"" << kHybridId << "\",\"_version\":\"1.0.0\",\"_hasMaxSdk\":false}";
    // The launcher trusts the CA of the bench's CDN (Cdn, made with the folder "tls" of `root`).
    nlohmann::json buildConfig = nlohmann::json::parse(config);
    buildConfig["caFile"] = (root / "tls" / "ca.pem").string();
    std::ofstream(root / "build_config.json") << buildConfig.dump();
    player::ObjectDescription gameRoot{"GameRoot", true, {}, {}};
    player::ResourceBundleWriter writer;
    writer.AddScene("InitialScene", player::SceneDescription{{gameRoot}})
        .AddTextAsset("lua2/main.lua", std::string("-- game"));
    WriteFile(root / "package" / "hybrid_initial.orvbundle", writer.ToBytes());
    WriteFile(root / "package" / "__orvm", local.storedManifest);
    WriteFile(root / "package" / "__orvh", local.stored);
  }
}

// The CDN's side of an update from `from` to `to`: the new manifest and data, the patch list and
// the patch.
void ServeUpdate(Cdn& cdn, const Release& from, const Release& to, const Bytes& storedPatch) {
  const std::string patchLine = from.HashOut() + "@-@" + std::to_string(from.manifest->LengthOut()) + "@-@" +
                                MD5Helper::Bytes2MD5(storedPatch) + "@-@" +
                                std::to_string(storedPatch.size()) + "\n";
  cdn.Put("m", to.storedManifest);
  cdn.Put("patch/__list", Bytes(patchLine.begin(), patchLine.end()));
  cdn.Put("patch/" + from.HashOut(), storedPatch);
  cdn.Put("h", to.stored);
}

// Two releases of `size` bytes of code images (kImages of them), the second made from the first
// as the bench's main releases are, and the stored patch between them.
struct ReleasePair {
  Release from, to;
  Bytes storedPatch;
};
ReleasePair MakeReleasePair(std::size_t size, std::uint64_t seed) {
  std::vector<Bytes> bodies;
  const std::size_t bodySize = size / kImages - 64;
  for (std::size_t i = 0; i < kImages; ++i) bodies.push_back(CodeLikeBytes(bodySize, seed + i));
  ReleasePair pair;
  pair.from = MakeRelease(bodies);
  pair.to = MakeRelease(NextBodies(bodies, size / 32, seed + 77));
  pair.storedPatch = Encrypt(OrvelHot::BSDiffMaker::Make(pair.from.plain, pair.to.plain));
  return pair;
}

// The full update (patch path) from `from` to `to` on a frame loop at kFlowFps, kFlowRuns times in child
// processes: the medians of its time and peak resident memory.
struct UpdateFigures {
  double ms = 0, rss = 0;
  bool ok = true;
};
UpdateFigures RunUpdate(const char* self, const std::string& config, const Release& from, const Release& to,
                        const Bytes& storedPatch) {
  const fs::path root = fs::temp_directory_path() / ("hybrid-bench-scale-" + std::to_string(::getpid()));
  PrepareRoot(root, config, from);
  Cdn cdn(root / "tls");
  ServeUpdate(cdn, from, to, storedPatch);
  std::ofstream(root / "expect.txt") << MD5Helper::Bytes2MD5(to.storedManifest) << " "
                                     << MD5Helper::Bytes2MD5(to.stored) << "\n";
  std::vector<double> ms, rss;
  UpdateFigures f;
  for (int i = 0; i < kFlowRuns; ++i) {
    WriteFile(root / "persistent" / (std::string(kHybridId) + "_cli"), from.storedManifest);
    WriteFile(root / "persistent" / (std::string(kHybridId) + "_cld"), from.stored);
    const ChildResult child =
        RunChild({self, "--flow-child", root.string(), cdn.Base(), std::to_string(kFlowFps)});
    const auto values = ParseValues(child.out);
    if (child.status != 0 || values.count("elapsed_ms") == 0 || values.count("peak_rss") == 0) {
      std::fprintf(stderr, "flow run failed (status %d):\n%s\n", child.status, child.out.c_str());
      f.ok = false;
      continue;
    }
    ms.push_back(values.at("elapsed_ms"));
    rss.push_back(values.at("peak_rss"));
  }
  fs::remove_all(root);
  f.ms = Median(ms);
  f.rss = Median(rss);
  return f;
}

}  // namespace

// Runs a command and prints its wall time and peak resident memory ("ms", "max_rss" lines).
int RunMeasured(int argc, char** argv) {
  const ChildResult child = RunChild(std::vector<std::string>(argv, argv + argc));
  std::printf("ms %.3f\nmax_rss %.0f\n", child.ms, child.maxRssBytes);
  return child.status;
}

namespace {

// The parts of the run: all of them, or those named with --only.
constexpr const char* kSectionNames[] = {"md5",  "cryptor", "patch",    "update", "scale",
                                         "cold", "diff",    "manifest", "rtl",    "render"};

class Sections {
 public:
  // `list` is a comma-separated list of section names, or empty for all.
  explicit Sections(const std::string& list) {
    std::size_t at = 0;
    while (at < list.size()) {
      const std::size_t end = std::min(list.find(',', at), list.size());
      const std::string name = list.substr(at, end - at);
      if (std::find(std::begin(kSectionNames), std::end(kSectionNames), name) == std::end(kSectionNames))
        throw std::invalid_argument("unknown section \"" + name + "\" (sections: " + Known() + ")");
      _chosen.push_back(name);
      at = end + 1;
    }
  }
  bool Has(const std::string& name) const {
    return _chosen.empty() || std::find(_chosen.begin(), _chosen.end(), name) != _chosen.end();
  }
  // Whether only the render section was chosen (it needs none of the releases).
  bool OnlyRender() const {
    return !_chosen.empty() &&
           std::all_of(_chosen.begin(), _chosen.end(), [](const auto& n) { return n == "render"; });
  }
  static std::string Known() {
    std::string text;
    for (const char* name : kSectionNames) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  }

 private:
  std::vector<std::string> _chosen;
};

int Main(const char* self, const Sections& sections) {
  Table table;
  // The cores this run may use (taskset narrows them), which the pool and the maker size by.
  const unsigned cores = player::UsableCores();
  std::printf("hybrid-bench: %u cores, %d repetitions per figure (median), flows %d runs at %d fps\n", cores,
              kRepetitions, kFlowRuns, kFlowFps);
  std::fflush(stdout);

  // The render frame runs on an engine of its own, before the one the operators share.
  if (sections.Has("render")) {
    AddRenderRows(table);
    std::fflush(stdout);
  }
  if (sections.OnlyRender()) {
    std::printf("\ncores: %u\n", cores);
    table.Print(stdout);
    return 0;
  }

  // The operators read real time from the current engine: one for the whole run.
  player::Engine engine(std::make_shared<player::SystemClock>());

  // ---- content ----
  const std::string config = ConfigureDataKey(20240611);
  std::vector<Bytes> bodies1;
  const std::size_t bodySize = kReleaseSize / kImages - 64;
  for (std::size_t i = 0; i < kImages; ++i) bodies1.push_back(CodeLikeBytes(bodySize, 1000 + i));
  const Release r1 = MakeRelease(bodies1);
  const Release r2 = MakeRelease(NextBodies(bodies1, std::size_t{2} << 20, 77));
  bodies1.clear();
  Bytes patch;
  const double makeMs = TimeMs([&] { patch = OrvelHot::BSDiffMaker::Make(r1.plain, r2.plain); });
  const Bytes storedPatch = Encrypt(patch);
  std::printf("content: release 1 %zu bytes stored, release 2 %zu, patch %zu (made in %.0f ms)\n",
              r1.stored.size(), r2.stored.size(), storedPatch.size(), makeMs);
  std::fflush(stdout);

  // ---- MD5Helper ----
  if (sections.Has("md5")) {
    const Pair p = Alternate(
        kRepetitions, [&] { g_sink = static_cast<std::uint8_t>(MD5Helper::Bytes2MD5(r1.plain)[0]); },
        [&] { OpenSslMd5(r1.plain); });
    table.Add({"MD5Helper.Bytes2MD5, 64 MiB", Ms(p.figure), Ms(p.floor), Ratio(p.figure, p.floor),
               "<= 1.05 x floor", p.figure <= 1.05 * p.floor});
  }

  // ---- the cipher floors, shared by the cryptor and the flows ----
  RawCipher raw;
  {
    std::string text = config;
    auto field = [&text](const std::string& name) {
      const std::size_t at = text.find("\"" + name + "\":\"") + name.size() + 4;
      return *OrvelHot::Base64::Decode(text.substr(at, text.find('"', at) - at));
    };
    raw.key = field("dataKey");
    raw.iv = field("dataIV");
  }
  Bytes cipherOut(r2.stored.size() + 32);
  auto rawDecrypt = [&](const Bytes& in) {
    g_sink = static_cast<std::uint8_t>(raw.Run(false, in, cipherOut));
  };
  auto rawEncrypt = [&](const Bytes& in) {
    g_sink = static_cast<std::uint8_t>(raw.Run(true, in, cipherOut));
  };

  // ---- HybridDataCryptor on the frame loop ----
  constexpr int kOperatorFps = 1000;
  if (sections.Has("cryptor")) {
    auto object = engine.CreateObject("Bench");
    auto* host = object->AddComponent<RoutineHost>();
    engine.RunFrame();
    const OrvelHybrid::ByteBlock stored = OrvelHybrid::MakeBlock(r1.stored);
    const OrvelHybrid::ByteBlock plain = OrvelHybrid::MakeBlock(r1.plain);
    bool ok = true;
    std::vector<double> fig, flo;
    for (int i = 0; i < kRepetitions; ++i) {
      double t = RunOperator<OrvelHybrid::HybridDataCryptor>(
          engine, *host,
          [&] { return std::make_shared<OrvelHybrid::HybridDataCryptor>(false, stored, "", 3, 30, true); },
          kOperatorFps, ok);
      t += RunOperator<OrvelHybrid::HybridDataCryptor>(
          engine, *host,
          [&] { return std::make_shared<OrvelHybrid::HybridDataCryptor>(true, plain, "", 3, 30, true); },
          kOperatorFps, ok);
      fig.push_back(t);
      flo.push_back(TimeMs([&] { rawDecrypt(r1.stored); }) + TimeMs([&] { rawEncrypt(r1.plain); }));
    }
    const double f = Median(fig), l = Median(flo);
    table.Add(
        {"HybridDataCryptor decrypt+encrypt, 64 MiB, operator at " + std::to_string(kOperatorFps) + " fps",
         Ms(f), Ms(l), Ratio(f, l), "<= 1.2 x floor", ok && f <= 1.2 * l});
  }

  // ---- BSDiffPatch.Apply ----
  double patchFloorMs = 0;
  // The update's floor includes the patch floor, so the update measures it too.
  if (sections.Has("patch") || sections.Has("update")) {
    const std::int64_t controlLength = HeaderValue(patch, 8);
    const std::int64_t diffLength = HeaderValue(patch, 16);
    const std::span<const std::uint8_t> all(patch);
    const auto control = all.subspan(32, static_cast<std::size_t>(controlLength));
    const auto diff =
        all.subspan(32 + static_cast<std::size_t>(controlLength), static_cast<std::size_t>(diffLength));
    const auto extra = all.subspan(32 + static_cast<std::size_t>(controlLength + diffLength));
    Bytes passBuffer(r2.plain.size());
    std::vector<double> blocks[3], pass, sequential, threaded;
    // The old block and the patch are shared into the streams, not copied: copying them is no
    // part of the application.
    const auto oldBlock = std::make_shared<const Bytes>(r1.plain);
    const auto sharedPatch = std::make_shared<const Bytes>(patch);
    auto apply = [&](bool parallel) {
      OrvelHot::MemoryStream input(oldBlock);
      OrvelHot::MemoryStream output;
      auto open = [&] { return std::make_unique<OrvelHot::MemoryStream>(sharedPatch); };
      if (parallel) {
        OrvelHot::BSDiffPatch::Apply(&input, open, &output);
      } else {
        OrvelHot::BSDiffPatch::ApplySequential(&input, open, &output);
      }
      if (output.Data().size() != r2.plain.size() ||
          std::memcmp(output.Data().data(), r2.plain.data(), r2.plain.size()) != 0)
        throw std::runtime_error("the patch did not reproduce release 2");
    };
    // The appliers are near their floors, so they get more repetitions than the other figures.
    // Figures and floors alternate, each run of an applier between two measurements of its
    // floor, and it is judged by the ratio to the mean of those two: a shared machine's speed
    // drifts from one second to the next, and the floors on both sides of a run take that drift
    // out of its ratio. The row gives the median of the ratios.
    struct Floor {
      double control, diff, extra, copy;
      double Sequential() const { return control + diff + extra + copy; }
      double Slowest() const { return std::max({control, diff, extra}); }
    };
    auto timeFloor = [&] {
      Floor f{};
      f.control = TimeMs([&] { Bunzip(control); });
      f.diff = TimeMs([&] { Bunzip(diff); });
      f.extra = TimeMs([&] { Bunzip(extra); });
      f.copy = TimeMs([&] { std::memcpy(passBuffer.data(), r2.plain.data(), r2.plain.size()); });
      blocks[0].push_back(f.control);
      blocks[1].push_back(f.diff);
      blocks[2].push_back(f.extra);
      pass.push_back(f.copy);
      return f;
    };
    std::vector<double> sequentialFloors, threadedFloors, sequentialRatios, threadedRatios;
    Floor before = timeFloor();
    for (int i = 0; i < kPatchRepetitions; ++i) {
      sequential.push_back(TimeMs([&] { apply(false); }));
      const Floor between = timeFloor();
      sequentialFloors.push_back((before.Sequential() + between.Sequential()) / 2);
      sequentialRatios.push_back(sequential.back() / sequentialFloors.back());
      threaded.push_back(TimeMs([&] { apply(true); }));
      const Floor after = timeFloor();
      threadedFloors.push_back((between.Slowest() + after.Slowest()) / 2);
      threadedRatios.push_back(threaded.back() / threadedFloors.back());
      before = after;
    }
    patchFloorMs = Median(sequentialFloors);
    std::printf("patch blocks: control %.1f ms, diff %.1f ms, extra %.1f ms, pass %.1f ms\n",
                Median(blocks[0]), Median(blocks[1]), Median(blocks[2]), Median(pass));
    if (sections.Has("patch")) {
      const double seqRatio = Median(sequentialRatios), parRatio = Median(threadedRatios);
      table.Add({"BSDiffPatch.ApplySequential, release 1 -> 2", Ms(Median(sequential)), Ms(patchFloorMs),
                 Ratio(seqRatio, 1), "<= 1.1 x (3 blocks + pass)", seqRatio <= 1.1});
      table.Add({"BSDiffPatch.Apply (bzip2 blocks on " + std::to_string(OrvelHot::BSDiffPatch::BlockWorkers()) +
                     " threads per block)",
                 Ms(Median(threaded)), Ms(Median(threadedFloors)), Ratio(parRatio, 1), "<= 1.1 x slowest block",
                 parRatio <= 1.1});
    }
  }

  // ---- the launcher flows ----
  const fs::path root = fs::temp_directory_path() / ("hybrid-bench-" + std::to_string(::getpid()));
  PrepareRoot(root, config, r1);
  const fs::path localManifest = root / "persistent" / (std::string(kHybridId) + "_cli");
  const fs::path localData = root / "persistent" / (std::string(kHybridId) + "_cld");
  Cdn cdn(root / "tls");
  ServeUpdate(cdn, r1, r2, storedPatch);
  {
    std::ofstream(root / "expect.txt")
        << MD5Helper::Bytes2MD5(r2.storedManifest) << " " << MD5Helper::Bytes2MD5(r2.stored) << "\n";
  }

  struct FlowFigures {
    double ms = 0, longestFrame = 0, rss = 0, readFactor = 0, frames = 0, waits = 0;
    bool ok = true;
  };
  auto runFlow = [&](const Release& local, int fps) {
    std::vector<double> ms, frame, rss, reads, frameCounts, waits;
    FlowFigures f;
    for (int i = 0; i < kFlowRuns; ++i) {
      WriteFile(localManifest, local.storedManifest);
      WriteFile(localData, local.stored);
      const ChildResult child =
          RunChild({self, "--flow-child", root.string(), cdn.Base(), std::to_string(fps)});
      const auto values = ParseValues(child.out);
      if (child.status != 0 || values.count("elapsed_ms") == 0) {
        std::fprintf(stderr, "flow run failed (status %d):\n%s\n", child.status, child.out.c_str());
        f.ok = false;
        continue;
      }
      ms.push_back(values.at("elapsed_ms"));
      frame.push_back(values.at("longest_frame_ms"));
      frameCounts.push_back(values.count("frames") ? values.at("frames") : 0);
      waits.push_back(values.count("waits") ? values.at("waits") : 0);
      rss.push_back(values.count("peak_rss") ? values.at("peak_rss") : 0);
      reads.push_back(values.count("read_bytes")
                          ? values.at("read_bytes") / static_cast<double>(local.stored.size())
                          : 0);
    }
    f.ms = Median(ms);
    f.longestFrame = Median(frame);
    f.rss = Median(rss);
    f.readFactor = Median(reads);
    f.frames = Median(frameCounts);
    f.waits = Median(waits);
    return f;
  };

  // The floors of the flows' work, on the same buffers.
  const std::string scratch = (root / "persistent" / "floor.tmp").string();
  Bytes readBuffer(r2.stored.size() + (1 << 20));
  auto md5Of = [&](const Bytes& b) { return MedianMs(kRepetitions, [&] { OpenSslMd5(b); }); };
  const double md5R1 = md5Of(r1.stored), md5R2 = md5Of(r2.stored), md5Patch = md5Of(storedPatch),
               md5Manifest = md5Of(r2.storedManifest);
  const double decR1 = MedianMs(kRepetitions, [&] { rawDecrypt(r1.stored); });
  const double decR2 = MedianMs(kRepetitions, [&] { rawDecrypt(r2.stored); });
  const double encR2 = MedianMs(kRepetitions, [&] { rawEncrypt(r2.plain); });
  const double decPatch = MedianMs(kRepetitions, [&] { rawDecrypt(storedPatch); });
  const double decManifest = MedianMs(kRepetitions, [&] { rawDecrypt(r2.storedManifest); });
  WriteFile(localData, r1.stored);
  const double readR1 = MedianMs(kRepetitions, [&] { ReadFileInto(localData.string(), readBuffer); });
  WriteFile(localData, r2.stored);
  const double readR2 = MedianMs(kRepetitions, [&] { ReadFileInto(localData.string(), readBuffer); });
  const double writeR2 = MedianMs(kRepetitions, [&] {
    WriteSynced(scratch, r2.storedManifest);
    WriteSynced(scratch + "2", r2.stored);
  });
  fs::remove(scratch);
  fs::remove(scratch + "2");
  // The code images: each one copied out of the data and its metadata body checked (SHA-256).
  Bytes imageCopy(r2.plain.size());
  const double imagesR2 = MedianMs(kRepetitions, [&] {
    std::memcpy(imageCopy.data(), r2.plain.data(), r2.plain.size());
    for (const Bytes& body : r2.bodies) OpenSslSha256(body);
  });
  const double transferUpdate = MedianMs(kRepetitions, [&] {
    CurlFetch({cdn.Url("m"), cdn.Url("patch/__list"), cdn.Url("patch/" + r1.HashOut())}, cdn.CaFile());
  });
  const double transferCold = MedianMs(kRepetitions, [&] { CurlFetch({cdn.Url("m")}, cdn.CaFile()); });

  // Full update: hashes (local data; patch download; local data read for patching; re-encrypted
  // data; the writer's data and the files it wrote, manifest and data; the data read for
  // loading), cipher passes (three manifests, patch, local data, re-encryption, loading), the
  // patch, the writes, the file reads (local data twice, new data once) and the code images.
  const double updateFloor = transferUpdate + (2 * md5R1 + 4 * md5R2 + md5Patch + 2 * md5Manifest) +
                             (3 * decManifest + decPatch + decR1 + encR2 + decR2) + patchFloorMs + writeR2 +
                             (2 * readR1 + readR2) + imagesR2;
  // Cold start: the manifest round trip, the data hashed twice (local pair check, load), three
  // manifests and the data decrypted, the data file read twice, the code images.
  const double coldFloor = transferCold + 2 * md5R2 + 3 * decManifest + decR2 + 2 * readR2 + imagesR2;
  std::printf(
      "floors: md5 %.1f/%.1f ms, decrypt %.1f/%.1f ms, encrypt %.1f ms, read %.1f/%.1f ms, write+sync %.1f "
      "ms, "
      "images %.1f ms, transfer %.2f/%.2f ms\n",
      md5R1, md5R2, decR1, decR2, encR2, readR1, readR2, writeR2, imagesR2, transferUpdate, transferCold);
  std::fflush(stdout);

  const std::string fps = std::to_string(kFlowFps) + " fps";
  if (sections.Has("update")) {
    const FlowFigures update = runFlow(r1, kFlowFps);
    table.Add({"Full update on loopback, patch path, to InitialScene (" + fps + ")", Ms(update.ms),
               Ms(updateFloor), Ratio(update.ms, updateFloor), "<= 1.5 x floor",
               update.ok && update.ms <= 1.5 * updateFloor});
    table.Add({"Longest frame during the update", Ms(update.longestFrame), "-", "-", "<= 50 ms",
               update.ok && update.longestFrame <= 50.0});
    table.Add({"Peak resident memory during the update", Mib(update.rss),
               Mib(static_cast<double>(r2.stored.size())),
               Ratio(update.rss, static_cast<double>(r2.stored.size())), "<= 5 x stored size",
               update.ok && update.rss <= 5.0 * static_cast<double>(r2.stored.size())});
  }
  // ---- cost as the work grows: the full update at 64 MiB and at 256 MiB ----
  if (sections.Has("scale")) {
    const UpdateFigures small = RunUpdate(self, config, r1, r2, storedPatch);
    const auto smallStored = static_cast<double>(r2.stored.size());
    UpdateFigures large;
    double largeStored = 0;
    {
      const ReleasePair pair = MakeReleasePair(4 * kReleaseSize, 5000);
      largeStored = static_cast<double>(pair.to.stored.size());
      large = RunUpdate(self, config, pair.from, pair.to, pair.storedPatch);
    }
    const bool ok = small.ok && large.ok;
    // Linear: the larger update takes its size's share more time than the smaller one.
    const double linear = small.ms * largeStored / smallStored;
    table.Add({"Full update at 64 MiB (" + fps + ")", Ms(small.ms), "-", "-", "report", false, false});
    table.Add({"Full update at 256 MiB vs 64 MiB scaled linearly", Ms(large.ms), Ms(linear),
               Ratio(large.ms, linear), "<= 1.15 x linear", ok && large.ms <= 1.15 * linear});
    const double smallShare = small.rss / smallStored, largeShare = large.rss / largeStored;
    char text[64];
    std::snprintf(text, sizeof text, "%s (%.2f x stored)", Mib(large.rss).c_str(), largeShare);
    char floor[64];
    std::snprintf(floor, sizeof floor, "%s (%.2f x)", Mib(small.rss).c_str(), smallShare);
    table.Add({"Peak memory of the update at 256 MiB vs at 64 MiB, per stored byte", text, floor,
               Ratio(largeShare, smallShare), "no higher at 256 MiB", ok && largeShare <= smallShare});
  }
  if (sections.Has("cold")) {
    const FlowFigures cold = runFlow(r2, kFlowFps);
    // Each step of the start that waits for a frame may cost one frame beyond its work: the floor
    // of the start at 60 fps is its work plus one frame per wait, as the flow's trace counts them.
    const double frameMs = 1000.0 / kFlowFps;
    const double pacedFloor = coldFloor + cold.waits * frameMs;
    char waited[96];
    std::snprintf(waited, sizeof waited, "Cold start (%s) vs floor + %.0f waits x 1 frame", fps.c_str(),
                  cold.waits);
    table.Add({waited, Ms(cold.ms), Ms(pacedFloor), Ratio(cold.ms, pacedFloor), "<= 1.1 x (floor + waits)",
               cold.ok && cold.waits > 0 && cold.ms <= 1.1 * pacedFloor});
    table.Add({"Cold start, nothing to update, to InitialScene (" + fps + ")", Ms(cold.ms), Ms(coldFloor),
               Ratio(cold.ms, coldFloor), "report", false, false});
    // The same start with frames 1 ms apart: every step still waits for at least one frame, as
    // its routine does, but a frame no longer costs 16.7 ms. The gap to the row above is what the
    // frame-stepped waits cost at 60 fps.
    const FlowFigures unpaced = runFlow(r2, kUnpacedFlowFps);
    char frames[96];
    std::snprintf(frames, sizeof frames, "%.0f frames at %d fps, %.0f at %d fps", cold.frames, kFlowFps,
                  unpaced.frames, kUnpacedFlowFps);
    table.Add({"Cold start, same steps at " + std::to_string(kUnpacedFlowFps) + " fps (" + frames + ")",
               Ms(unpaced.ms), Ms(coldFloor), Ratio(unpaced.ms, coldFloor), "report", false, false});
    char text[64];
    std::snprintf(text, sizeof text, "%.3f x stored size", cold.readFactor);
    // The flow reads the data file twice (hashed when the pair is checked, loaded for the code
    // images); everything else it reads (manifests, texts, bundle) stays under 1 MiB.
    const double allowance = 2.0 + static_cast<double>(1 << 20) / static_cast<double>(r2.stored.size());
    table.Add({"Cold start: bytes read from files", text, "2 x (+1 MiB)", Ratio(cold.readFactor, 2.0),
               "no local data byte read more often than required", cold.ok && cold.readFactor <= allowance});
  }

  // ---- hybrid-pack diff ----
  if (sections.Has("diff")) {
    const std::string oldFile = (root / "r1.plain").string();
    const std::string newFile = (root / "r2.plain").string();
    const std::string patchFile = (root / "r1-r2.patch").string();
    WriteFile(oldFile, r1.plain);
    WriteFile(newFile, r2.plain);
    const std::string tool = HYBRID_PACK_PATH;
    if (fs::exists(tool)) {
      // The tool's runs alternate with its floor, the suffix sort of the old block alone, so that
      // both medians come from the same stretches of a shared machine. Through this program's
      // --rusage form: a child's peak memory from wait4 also counts the pages of the process it was
      // started from, which for this program are large.
      std::vector<double> diffMs, diffRss, sortMs;
      bool ok = true;
      {
        std::vector<std::int32_t> suffixes(r1.plain.size());
        for (int i = 0; i < kDiffRepetitions; ++i) {
          const ChildResult diff = RunChild({self, "--rusage", tool, "diff", oldFile, newFile, patchFile});
          const auto measured = ParseValues(diff.out);
          ok = ok && diff.status == 0 && measured.count("ms") && measured.count("max_rss");
          diffMs.push_back(measured.count("ms") ? measured.at("ms") : 0);
          diffRss.push_back(measured.count("max_rss") ? measured.at("max_rss") : 0);
          sortMs.push_back(TimeMs([&] {
            if (divsufsort(r1.plain.data(), suffixes.data(), static_cast<saidx_t>(r1.plain.size())) != 0)
              throw std::runtime_error("suffix sort failed");
          }));
        }
      }
      std::error_code ec;
      const double size = ok ? static_cast<double>(fs::file_size(patchFile, ec)) : 0;
      // The patch as served is its stored form: at most one cipher block longer.
      const auto served = [](double bytes) { return bytes + 16 - std::fmod(bytes, 16.0); };
      const double time = Median(diffMs), sort = Median(sortMs), rss = Median(diffRss);
      const auto oldSize = static_cast<double>(r1.plain.size());
      table.Add({"hybrid-pack diff, release 1 -> 2 (vs suffix sort of release 1)", Ms(time), Ms(sort),
                 Ratio(time, sort), "<= 3 x suffix sort", ok && time <= 3.0 * sort});
      table.Add({"hybrid-pack diff: peak memory (vs old size)", Mib(rss), Mib(oldSize), Ratio(rss, oldSize),
                 "<= 7 x old size", ok && rss <= 7.0 * oldSize});
      table.Add({"hybrid-pack diff: patch size (served)", Mib(served(size)),
                 Mib(static_cast<double>(r2.stored.size())),
                 Ratio(served(size), static_cast<double>(r2.stored.size())), "<= 0.05 x stored size",
                 ok && served(size) <= 0.05 * static_cast<double>(r2.stored.size())});
      // The maker as it was before it cut the new block into slices: one slice, no helpers. Its
      // patch is the size the sliced maker is held to.
      Bytes whole;
      const double wholeMs = TimeMs([&] {
        whole = OrvelHot::BSDiffMaker::Make(r1.plain, r2.plain, {std::size_t{1} << 30, 0});
      });
      const auto wholeSize = static_cast<double>(whole.size());
      table.Add({"hybrid-pack diff: patch size (vs one slice on one thread)", Mib(size), Mib(wholeSize),
                 Ratio(size, wholeSize), "<= 1.01 x", ok && size <= 1.01 * wholeSize});
      table.Add({"Patch maker in one slice on one thread (the maker before slices)", Ms(wholeMs), Ms(sort),
                 Ratio(wholeMs, sort), "report", false, false});
    } else {
      table.Add({"hybrid-pack diff", "tool not built", "-", "-", "patch <= 0.05 x stored size", false});
    }
    fs::remove(oldFile);
    fs::remove(newFile);
    fs::remove(patchFile);
  }

  // ---- manifest of 10,000 items ----
  if (sections.Has("manifest")) {
    std::vector<std::shared_ptr<OrvelHybrid::HybridManifestItem>> meta, code;
    for (int i = 0; i < 5000; ++i)
      meta.push_back(std::make_shared<OrvelHybrid::HybridManifestItem>(i * 100, 100));
    for (int i = 0; i < 5000; ++i)
      code.push_back(std::make_shared<OrvelHybrid::HybridManifestItem>(500000 + i * 100, 100));
    OrvelHybrid::HybridManifest manifest(1000000, r2.manifest->HashIn(), 1000016, r2.manifest->HashOut(), 1,
                                         OrvelHybrid::HybridManifestItems(std::move(meta)),
                                         OrvelHybrid::HybridManifestItems(std::move(code)));
    const OrvelHybrid::ByteBlock plain =
        OrvelHybrid::MakeBlock(*ChangeList::BinarySerializer::ConvertToBytes(manifest));
    bool ok = true;
    const double ms = MedianMs(51, [&] {
      auto parsed = OrvelHybrid::ParseHybridManifest(plain, OrvelHybrid::ManifestRequirement::HashIn);
      ok = ok && parsed && parsed->DataItems() && parsed->DataItems()->size() == 5000;
    });
    table.Add({"Reading a manifest of 10,000 items (" + std::to_string(plain->size() / 1024) + " KiB)",
               Ms(ms), "-", "-", "< 5 ms", ok && ms < 5.0});
  }

  // ---- RTL.Convert ----
  if (sections.Has("rtl")) {
    const std::u16string piece =
        u"\u0633\u0644\u0627\u0645 \u0628\u0627\u0628 (Level 12) \u0645\u0646 \u0627\u0644\u0644\u0647 "
        u"x+1 \u00AB\u0643\u062A\u0627\u0628\u00BB 3.5% \u0644\u0627 OK. ";
    std::u16string line;
    while (line.size() < 200) line += piece;
    line.resize(200);
    constexpr int kCalls = 2000;
    const double ms =
        MedianMs(kRepetitions,
                 [&] {
                   for (int i = 0; i < kCalls; ++i) {
                     std::u16string out = RTLService::RTL::Convert(
                         std::u16string_view(line), RTLService::RTL::NumberFormat::Context, false);
                     g_sink = static_cast<std::uint8_t>(out.size());
                   }
                 }) /
        kCalls;
    table.Add({"RTL.Convert, 200-character mixed line", Ms(ms), "-", "-", "< 0.1 ms", ms < 0.1});

    // One line of 300,000 code units (600 KB) in a left-to-right context: each word and each
    // section joins the line in time that does not grow with what the line already holds.
    std::u16string longLine;
    while (longLine.size() < 300000) longLine += piece;
    const double longMs = MedianMs(kRepetitions, [&] {
      std::u16string out = RTLService::RTL::Convert(std::u16string_view(longLine),
                                                    RTLService::RTL::NumberFormat::Context, true);
      g_sink = static_cast<std::uint8_t>(out.size());
    });
    table.Add({"RTL.Convert, one 600 KB line", Ms(longMs), "-", "-", "< 100 ms", longMs < 100.0});
  }

  fs::remove_all(root);
  std::printf("\ncores: %u; flows: frame loop at %d fps; operator figures: frame loop at %d fps\n", cores,
              kFlowFps, kOperatorFps);
  table.Print(stdout);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    // As the desktop player does: freed large blocks are reused warm (player/HeapTuning.h).
    // HYBRID_BENCH_COLD_HEAP=1 measures without it, for comparison.
    const char* cold = std::getenv("HYBRID_BENCH_COLD_HEAP");
    if (!(argc >= 2 && std::string(argv[1]) == "--rusage") && !(cold && std::string(cold) == "1"))
      player::KeepLargeBlocksWarm();
    if (argc >= 5 && std::string(argv[1]) == "--flow-child")
      return bench::RunFlowChild(argv[2], argv[3], std::atoi(argv[4]));
    if (argc >= 3 && std::string(argv[1]) == "--rusage") return bench::RunMeasured(argc - 2, argv + 2);
    std::string only;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--only" && i + 1 < argc) {
        only = argv[++i];
      } else {
        std::fprintf(stderr,
                     "usage: hybrid-bench [--only SECTION[,SECTION...]]\n"
                     "sections: %s\n",
                     bench::Sections::Known().c_str());
        return 2;
      }
    }
    const bench::Sections sections(only);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return bench::Main("/proc/self/exe", sections);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hybrid-bench: %s\n", e.what());
    return 1;
  }
}
