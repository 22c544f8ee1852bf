#include "player/net/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>

#include "player/net/CurlSupport.h"
#include "player/net/UrlPolicy.h"
#include "player/net/WebRequestPump.h"

namespace player {

namespace {
bool BreaksHeaderLine(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// Errors that mean the body itself could not be taken in, whenever they happen.
bool IsBodyError(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED:
      return true;
    default:
      return false;
  }
}
}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_shared<WebRequest>("GET", std::move(url), std::string());
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WebForm& form) {
  auto request = std::make_shared<WebRequest>("POST", std::move(url), form.Encode());
  request->SetRequestHeader("Content-Type", WebForm::kContentType);
  return request;
}

std::shared_ptr<WebRequest> WebRequest::GetLocalFile(std::string url) {
  return std::make_shared<WebRequest>("GET", std::move(url), std::string(), true);
}

WebRequest::WebRequest(std::string method, std::string url, std::string body, bool localFile)
    : _method(std::move(method)), _url(std::move(url)), _body(std::move(body)), _localFile(localFile) {}

WebRequest::~WebRequest() {
  Dispose();
}

void WebRequest::SetCaFile(const std::string& path) {
  CurlSupport::SetCaFile(path);
}

std::string WebRequest::CaFile() {
  return CurlSupport::CaFile();
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (name.empty() || name.find(':') != std::string::npos || BreaksHeaderLine(name) ||
      BreaksHeaderLine(value))
    throw std::invalid_argument("invalid request header: " + name);
  _headers.emplace_back(name, value);
}

WebRequest& WebRequest::Send() {
  if (_sent) return *this;
  _sent = true;
  if (_abortRequested) {
    Finish(WebRequestResult::ConnectionError, "Request aborted");
    return *this;
  }
  // Nothing is contacted for a URL the policy refuses; the transfer options refuse it as well.
  const std::string refusal = _localFile ? (UrlPolicy::IsFileUrl(_url) ? "" : "refused: not a file:// URL")
                                         : UrlPolicy::RefusalOfNetworkUrl(_url);
  if (!refusal.empty()) {
    Finish(WebRequestResult::ConnectionError, refusal);
    return *this;
  }
  CurlSupport::EnsureInitialised();
  _easy = curl_easy_init();
  if (!_easy) {
    Finish(WebRequestResult::ConnectionError, "could not make a transfer");
    return *this;
  }
  CurlSupport::ApplyCommonOptions(_easy, _errorBuffer, _localFile);
  curl_easy_setopt(_easy, CURLOPT_URL, _url.c_str());
  curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &WebRequest::OnBody);
  curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
  curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this);
  // An announced length over the limit fails before the body; OnBody checks what arrives.
  curl_easy_setopt(_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_maxBodyBytes));
  if (_timeoutSeconds > 0) curl_easy_setopt(_easy, CURLOPT_TIMEOUT, static_cast<long>(_timeoutSeconds));
  if (_method == "POST") {
    curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_body.size()));
    curl_easy_setopt(_easy, CURLOPT_COPYPOSTFIELDS, _body.c_str());
  } else if (_method != "GET") {
    curl_easy_setopt(_easy, CURLOPT_CUSTOMREQUEST, _method.c_str());
  }
  // A form body goes at once; waiting for "100 Continue" would only cost a round trip.
  _headerList = curl_slist_append(_headerList, "Expect:");
  for (const auto& [name, value] : _headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    _headerList = curl_slist_append(_headerList, line.c_str());
  }
  curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headerList);
  try {
    _pump = WebRequestPump::ForCurrentEngine();
    _pump->Add(*this, _easy);
  } catch (...) {
    ReleaseHandle();
    throw;
  }
  return *this;
}

void WebRequest::Abort() {
  if (IsDone()) return;
  _abortRequested = true;
  if (!_sent) return;
  ReleaseHandle();
  Finish(WebRequestResult::ConnectionError, "Request aborted");
}

void WebRequest::Dispose() noexcept {
  if (_easy && !IsDone()) {
    ReleaseHandle();
    Finish(WebRequestResult::ConnectionError, "Request aborted");
  }
  ReleaseHandle();
}

float WebRequest::Progress() const {
  if (IsDone()) return 1.0f;
  if (_expectedBytes == 0) return 0.0f;
  const double share = static_cast<double>(_downloadedBytes) / static_cast<double>(_expectedBytes);
  return share >= 1.0 ? 1.0f : static_cast<float>(share);
}

std::size_t WebRequest::OnBody(char* bytes, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<WebRequest*>(self);
  const std::size_t length = size * count;
  if (request->_downloadedBytes == 0) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(request->_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0)
      request->_expectedBytes = static_cast<std::uint64_t>(announced);
  }
  if (request->_sink) {
    // The body limit holds for a body handed on as for one kept.
    if (length > request->_maxBodyBytes - request->_downloadedBytes) {
      request->_bodyOverLimit = true;
      return 0;
    }
    bool taken = false;
    try {
      taken = request->_sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes), length));
    } catch (...) {
      taken = false;  // a sink that throws stops the transfer like one that refuses
    }
    if (!taken) return 0;  // libcurl ends the transfer with a write error
    request->_downloadedBytes += length;
    return length;
  }
  try {
    if (!request->TakeBody(bytes, length)) return 0;  // libcurl ends the transfer with a write error
  } catch (const std::bad_alloc&) {
    return 0;
  }
  request->_downloadedBytes += length;
  return length;
}

// Each answer's header lines in turn; a status line begins an answer (after a redirect or an
// interim answer), whose headers replace those before.
std::size_t WebRequest::OnHeader(char* bytes, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<WebRequest*>(self);
  const std::size_t length = size * count;
  std::string_view line(bytes, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      request->_responseHeaders.clear();
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        long status = 0;
        for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
          status = status * 10 + (line[i] - '0');
        request->_responseCode = status;
      }
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      request->_responseHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
  const auto same = [name](const std::string& other) {
    if (other.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(other[i])) !=
          std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  };
  for (auto it = _responseHeaders.rbegin(); it != _responseHeaders.rend(); ++it)
    if (same(it->first)) return it->second;
  return std::nullopt;
}

bool WebRequest::TakeBody(const char* bytes, std::size_t length) {
  if (length > _maxBodyBytes - _data.size()) {
    _bodyOverLimit = true;
    return false;
  }
  const std::uint64_t needed = _data.size() + length;
  if (needed > _data.capacity()) {
    // Room for the announced length at once. Otherwise twice the room so far, and the limit itself
    // once that would pass half of it: a buffer never reserves past the limit, and while it grows
    // the old one and the new one together stay under one and a half times the limit.
    std::uint64_t room = _expectedBytes;
    if (room < needed) {
      room = std::max<std::uint64_t>(needed, 2 * _data.capacity());
      if (room > _maxBodyBytes / 2) room = _maxBodyBytes;
    }
    _data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, _maxBodyBytes)));
  }
  _data.insert(_data.end(), bytes, bytes + length);
  return true;
}

void WebRequest::OnTransferDone(CURLcode code) {
  curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &_responseCode);
  const std::string error = CurlSupport::ErrorText(code, _errorBuffer);
  WebRequestResult result;
  std::string text;
  if (_bodyOverLimit || code == CURLE_FILESIZE_EXCEEDED) {
    _bodyOverLimit = true;
    result = WebRequestResult::DataProcessingError;
    text = "The answer body is over " + std::to_string(_maxBodyBytes) + " bytes";
    _data = {};  // the part taken in is of no use, and its room goes at once
  } else if (code == CURLE_OK) {
    if (_responseCode >= 400) {
      result = WebRequestResult::ProtocolError;
      text = "HTTP status " + std::to_string(_responseCode);
    } else {
      result = WebRequestResult::Success;
    }
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result = WebRequestResult::ConnectionError;
    text = error;
  } else if (IsBodyError(code) || _responseCode != 0) {
    result = WebRequestResult::DataProcessingError;
    text = error;
  } else {
    result = WebRequestResult::ConnectionError;
    text = error;
  }
  ReleaseHandle();
  Finish(result, std::move(text));
}

namespace {
WebRequest::FinishObserver& Observer() {
  static WebRequest::FinishObserver observer;
  return observer;
}
}  // namespace

void WebRequest::SetFinishObserver(FinishObserver observer) {
  Observer() = std::move(observer);
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
  if (IsDone()) return;
  _result = result;
  _error = std::move(error);
  if (Observer()) Observer()(*this);
}

void WebRequest::ReleaseHandle() noexcept {
  if (_easy) {
    if (_pump) _pump->Remove(_easy);
    curl_easy_cleanup(_easy);
    _easy = nullptr;
  }
  if (_headerList) {
    curl_slist_free_all(_headerList);
    _headerList = nullptr;
  }
  _pump.reset();
}

}  // namespace player
