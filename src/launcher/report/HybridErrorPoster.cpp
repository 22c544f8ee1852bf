/*
 * Turns a posted error into a filled form, writes it to the queue file if one is set, and appends
 * it to the live poster's deque. The Service coroutine takes forms off the front one at a time,
 * sends each, then either removes its file entry or puts the form back at the end. Sending begins
 * after StartService has run and a server has passed the probe; until then forms gather in the
 * deque. Finished detaches the poster at once, and the routine destroys its object when the deque
 * is empty.
 */
#include "launcher/report/HybridErrorPoster.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/operators/HybridWebDataPoster.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/report/ReportQueueFile.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"

namespace OrvelHybrid {

HybridErrorPoster* HybridErrorPoster::_instance = nullptr;

namespace {
// Built on first use, so it can be set whatever the initialization order of other statics.
std::function<std::string()>& DeviceIdSource() {
  static std::function<std::string()> source;
  return source;
}

std::string UtcNowText() {
  // The engine clock's UTC ticks, so virtual time in tests shows in the report too.
  const std::int64_t ticks = player::Engine::Current().GetClock().UtcTicks() - player::kUnixEpochTicks;
  // A tick is 100 ns: 12,345,678 ticks past the epoch give 1 second and 234 milliseconds.
  const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
  const int millis = static_cast<int>((ticks / 10000) % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d-%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

// The match is exact, so an empty or differently cased family becomes "Other".
std::string FamilyName(const std::string& family) {
  if (family == "Linux" || family == "Windows" || family == "MacOSX") return family;
  if (family == "Darwin") return "MacOSX";
  return "Other";
}
}  // namespace

std::string HybridErrorPoster::JsonObject::ToJson() const {
  nlohmann::ordered_json json;
  json["d"] = d;
  json["e"] = e;
  json["x"] = x;
  json["h"] = h;
  json["s"] = s;
  json["n"] = n;
  json["t"] = t;
  return json.dump();
}

void HybridErrorPoster::SetDeviceIdSource(std::function<std::string()> source) {
  DeviceIdSource() = std::move(source);
}

HybridErrorPoster& HybridErrorPoster::Instance() {
  // Once Finished has cleared the pointer, the next call makes a new poster with a queue of its
  // own, even while the old one is still draining.
  if (!_instance) {
    auto& engine = player::Engine::Current();
    auto object = engine.CreateObject("HybridErrorPoster");
    engine.DontDestroyOnLoad(object.get());
    _instance = object->AddComponent<HybridErrorPoster>();
  }
  return *_instance;
}

player::WebForm HybridErrorPoster::FillinForm(int type, const std::string& userID, const std::string& error,
                                              const std::string& errorExtend) {
  const player::DeviceInfo& device = player::DeviceFacts::Current();
  std::string deviceId;
  // A device id that cannot be read must not cost the report (and with it the dialog).
  if (DeviceIdSource()) {
    try {
      deviceId = DeviceIdSource()();
    } catch (...) {
      deviceId.clear();
    }
  }
  JsonObject detail;
  // The time, like the network state and version, is taken once here, so a form resent later or
  // read back in another run still describes the moment of the error.
  detail.d = UtcNowText();
  detail.e = error;
  detail.x = errorExtend;
  detail.h = "";
  detail.s = device.operatingSystem + "@@" + FamilyName(device.operatingSystemFamily);
  detail.n = static_cast<int>(device.internetReachability);
  detail.t = player::Engine::Current().RealtimeSinceStartup();

  player::WebForm form;
  form.AddField("ch", GameConfigDefine::GetChannelName());
  form.AddField("d_id", deviceId);
  form.AddField("d_m", device.deviceModel);
  form.AddField("c_v", RuntimeData::Version());
  form.AddField("e_t", detail.ToJson());
  form.AddField("t", std::to_string(type));
  form.AddField("l_u", userID);
  return form;
}

void HybridErrorPoster::PostError(int type, const std::string& userID, const std::string& error,
                                  const std::string& errorExtend) {
  player::WebForm form = FillinForm(type, userID, error, errorExtend);
  std::optional<std::uint64_t> stored;
  // Add gets its own copy and must come before the move below, which gives the form away.
  if (Store()) stored = Store()->Add(form);
  Instance()._forms.push_back({std::move(form), stored});
}

std::unique_ptr<ReportQueueFile>& HybridErrorPoster::Store() {
  static std::unique_ptr<ReportQueueFile> store;
  return store;
}

void HybridErrorPoster::KeepQueueIn(const std::string& path) {
  std::unique_ptr<ReportQueueFile>& store = Store();
  if (path.empty()) {
    store.reset();
    return;
  }
  // Loading the same file again would queue its reports a second time.
  if (store && store->Path() == path) return;
  store = std::make_unique<ReportQueueFile>(path);
  // The reports of earlier runs are older than anything queued in this one.
  const std::vector<ReportQueueFile::Entry> earlier = store->Entries();
  std::deque<Queued>& forms = Instance()._forms;
  // Ids belong to one ReportQueueFile, so forms already queued need new ones from this store.
  for (Queued& queued : forms) queued.stored = store->Add(queued.form);
  // Going backwards while pushing to the front keeps the order: stored A, B and queued C become A,
  // B, C.
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) forms.push_front({it->form, it->id});
}

void HybridErrorPoster::StartService() {
  HybridErrorPoster& poster = Instance();
  poster.StartRoutine(poster.Service());
}

void HybridErrorPoster::Finished() {
  Instance()._destroyOnFinish = true;
  _instance = nullptr;
}

void HybridErrorPoster::OnDestroy() {
  // After Finished the pointer may already name a newer poster, which the end of the old one must
  // not clear.
  if (_instance == this) _instance = nullptr;
}

player::Routine HybridErrorPoster::Service() {
  using OrvelHot::SSOTester::SSOTesterHttpWebRequest;
  co_await player::WaitUntil([] { return SSOTesterHttpWebRequest::AnyPassed(); });
  std::vector<std::string> urls;
  const auto& all = GameConfigDefine::server_SSO_URLs();
  for (int index : SSOTesterHttpWebRequest::PassedCollection())
    if (index >= 0 && index < static_cast<int>(all.size()))
      urls.push_back(all[static_cast<std::size_t>(index)]);
  // The indexing and the modulo below need at least one URL.
  if (urls.empty()) co_return;
  std::size_t position = 0;
  std::string target = urls[position] + "ssoCBundleError";
  static const player::WaitForSeconds _WAIT{0.5f};
  for (;;) {
    if (!_forms.empty()) {
      // Taken out before the wait, because PostError and KeepQueueIn can change the deque while
      // the request runs and front() might then be another form.
      Queued queued = std::move(_forms.front());
      _forms.pop_front();
      auto poster = std::make_shared<HybridWebDataPoster>(target, queued.form, 3, 10, true);
      co_await poster->Operation();
      if (poster->Success()) {
        if (queued.stored && Store()) Store()->Remove(*queued.stored);
      } else {
        // These results move on to the next server, wrapping at the end: with three URLs, 0, 1, 2,
        // then 0. Other failures retry on the same one.
        if (poster->ResultCode() == 2 || poster->ResultCode() == 3) {
          position = (position + 1) % urls.size();
          target = urls[position] + "ssoCBundleError";
        }
        // Going to the back lets the other forms have their turn before this one is tried again;
        // its stored id goes with it.
        _forms.push_back(std::move(queued));
      }
    }
    co_await _WAIT;
    // A failed form is back in the deque by now, so the object outlives Finished until the last
    // form is delivered.
    if (_forms.empty() && _destroyOnFinish) {
      player::Engine::Current().Destroy(&Object());
      co_return;
    }
  }
}

}  // namespace OrvelHybrid
