#include "player/net/WebRequestPump.h"

#include <stdexcept>
#include <thread>

#include "player/Engine.h"
#include "player/net/CurlSupport.h"
#include "player/net/WebRequest.h"

namespace player {

namespace {
// Which engine each pump serves. The token lives in the engine's pump registration, so it expires
// exactly when that engine is destroyed, even if a new engine later gets the same address.
struct Binding {
  std::weak_ptr<WebRequestPump> pump;
  std::weak_ptr<void> engineAlive;
};
std::map<const Engine*, Binding>& Bindings() {
  static std::map<const Engine*, Binding> bindings;
  return bindings;
}
}  // namespace

std::shared_ptr<WebRequestPump> WebRequestPump::ForCurrentEngine() {
  Engine& engine = Engine::Current();
  auto& bindings = Bindings();
  std::erase_if(bindings, [](const auto& entry) { return entry.second.engineAlive.expired(); });
  if (auto it = bindings.find(&engine); it != bindings.end()) {
    if (auto pump = it->second.pump.lock()) return pump;
  }
  auto pump = std::make_shared<WebRequestPump>();
  auto alive = std::make_shared<int>(0);
  engine.AddFramePump([pump, alive] { pump->Pump(); });
  engine.SetIdleWait([pump](int milliseconds) { pump->Wait(milliseconds); });
  bindings[&engine] = Binding{pump, alive};
  return pump;
}

WebRequestPump::WebRequestPump() {
  CurlSupport::EnsureInitialised();
  _multi = curl_multi_init();
  if (!_multi) throw std::runtime_error("libcurl could not make a transfer set");
}

WebRequestPump::~WebRequestPump() {
  // Requests hold the pump while they are in it, so none is left here in practice.
  for (auto& [easy, request] : _active) curl_multi_remove_handle(_multi, easy);
  curl_multi_cleanup(_multi);
}

void WebRequestPump::Add(WebRequest& request, CURL* easy) {
  if (curl_multi_add_handle(_multi, easy) != CURLM_OK) throw std::runtime_error("libcurl refused a transfer");
  _active[easy] = &request;
}

void WebRequestPump::Remove(CURL* easy) noexcept {
  auto it = _active.find(easy);
  if (it == _active.end()) return;
  curl_multi_remove_handle(_multi, easy);
  _active.erase(it);
}

void WebRequestPump::Pump() {
  if (_active.empty()) return;
  int running = 0;
  curl_multi_perform(_multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    auto it = _active.find(easy);
    if (it == _active.end()) continue;
    WebRequest* request = it->second;
    curl_multi_remove_handle(_multi, easy);
    _active.erase(it);
    request->OnTransferDone(code);
  }
}

void WebRequestPump::Wait(int milliseconds) {
  if (_active.empty()) {
    if (milliseconds <= 1) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    return;
  }
  curl_multi_poll(_multi, nullptr, 0, milliseconds, nullptr);
  // Transfers move on between frames, as a platform's networking does in the background: a
  // connection, its request and its answer do not each wait for a frame of their own. Ended
  // transfers are still completed by the next frame's Pump().
  int running = 0;
  curl_multi_perform(_multi, &running);
}

}  // namespace player
