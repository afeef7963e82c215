#include "api/session/http.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "api/nb/error.h"
#include "sdk/curl_loader/curl_loader.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// libcurl hands the body over in pieces of up to this size: a large answer
// arrives in fewer, larger reads.
constexpr long kReceiveBuffer = 512L << 10;

struct Transfer {
  CURL* curl;
  const HttpRequest* request;
  HttpResponse* response;
  BodyStart start;
  std::size_t received = 0;
  bool started = false;  // the first piece of the body has arrived
  bool tooLarge = false;
  bool takerFailed = false;
};

// The first piece of the body decides where it goes: to the request's taker when
// the answer is a success, else into the response.
void startBody(Transfer& transfer) {
  transfer.started = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  char* contentType = nullptr;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
    transfer.start.ContentType = contentType;
  }
  transfer.response->Streamed = transfer.request->OnSuccessBody && status >= 200 && status <= 299;
  if (!transfer.response->Streamed && transfer.start.DeclaredLength != 0) {
    transfer.response->Body.reserve(transfer.start.DeclaredLength + simdjson::SIMDJSON_PADDING);
  }
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (transfer.received + n > kMaxResponseBytes) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.received += n;
  if (!transfer.started) startBody(transfer);
  if (!transfer.response->Streamed) {
    transfer.response->Body.append(data, n);
    return n;
  }
  if (!transfer.request->OnSuccessBody(std::string_view(data, n), transfer.start)) {
    transfer.takerFailed = true;
    return 0;
  }
  return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (sdk::text::StartsWithFold(line, "http/")) {
    // A new answer starts (after an interim 1xx): forget the previous head.
    transfer->response->ResponseHead.clear();
    transfer->response->Body.clear();
    transfer->start = {};
    transfer->received = 0;
  }
  transfer->response->ResponseHead.append(line);
  if (sdk::text::StartsWithFold(line, "content-length:")) {
    std::size_t length = std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10);
    if (length > kMaxResponseBytes) {
      transfer->tooLarge = true;
      return 0;
    }
    transfer->start.DeclaredLength = length;
  }
  return n;
}

int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type == CURLINFO_HEADER_OUT) static_cast<HttpResponse*>(user)->RequestHead.append(data, size);
  return 0;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* caBundle() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string plain = fmt::format("{}:{}", user, password);
  std::string encoded;
  for (std::size_t i = 0; i < plain.size(); i += 3) {
    std::uint32_t chunk = static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])) << 16;
    if (i + 1 < plain.size()) chunk |= static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i + 1])) << 8;
    if (i + 2 < plain.size()) chunk |= static_cast<unsigned char>(plain[i + 2]);
    encoded += kBase64[(chunk >> 18) & 63];
    encoded += kBase64[(chunk >> 12) & 63];
    encoded += i + 1 < plain.size() ? kBase64[(chunk >> 6) & 63] : '=';
    encoded += i + 2 < plain.size() ? kBase64[chunk & 63] : '=';
  }
  return "Authorization: Basic " + encoded;
}

HttpClient::HttpClient(Cookies cookies) : cookies_(cookies) {
  globalInit();
  curl_ = curl_easy_init();
  // The cookie engine, once on, keeps the cookies of every answer for the handle's life.
  if (curl_ != nullptr && cookies_ == Cookies::Kept) curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
}

HttpClient::~HttpClient() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

sdk::errors::Result<HttpResponse> HttpClient::Do(const HttpRequest& request) {
  if (curl_ == nullptr) {
    // Usually libcurl itself is missing; its loader says which file and package.
    NB_TRY(sdk::curl_loader::Load());
    return sdk::errors::Fail("libcurl could not start an HTTP transfer (out of memory?)");
  }
  // Every option a request depends on is set below, so the handle (with its
  // connections and cookies) is reused as it is.
  HttpResponse response;
  Transfer transfer{curl_, &request, &response};
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  for (const auto& header : request.Headers) headers = curl_slist_append(headers, header.c_str());

  curl_easy_setopt(curl_, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.Timeout.count() * 1000));
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, request.CaptureHeads ? 1L : 0L);
  curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, request.CaptureHeads ? onDebug : nullptr);
  curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, &response);
  if (const char* bundle = caBundle()) curl_easy_setopt(curl_, CURLOPT_CAINFO, bundle);

  std::string customVerb(request.Method == "POST" || request.Method == "GET" ? "" : request.Method);
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, customVerb.empty() ? nullptr : customVerb.c_str());
  if (request.Body != nullptr || request.Method == "POST") {
    const std::string empty;
    const std::string& body = request.Body != nullptr ? *request.Body : empty;
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  }

  CURLcode code = curl_easy_perform(curl_);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(headers);
  if (transfer.takerFailed) code = CURLE_OK;  // the taker holds the error
  if (transfer.tooLarge) {
    return sdk::errors::Fail(fmt::format("the answer is larger than {} MiB", kMaxResponseBytes >> 20));
  }
  if (code != CURLE_OK) {
    std::string reason = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
    // When the URL itself is the cause (empty, no scheme, a placeholder left
    // in it, a host or port that is not there), show it; the query part
    // (masks, filters) has no bearing on these.
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_COULDNT_RESOLVE_HOST ||
        code == CURLE_COULDNT_CONNECT) {
      const std::string_view url = std::string_view(request.Url).substr(0, request.Url.find('?'));
      reason += fmt::format(" (URL: '{}')", url);
    }
    return sdk::errors::Fail(std::move(reason));
  }
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.StatusCode);
  char* contentType = nullptr;
  if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
    response.ContentType = contentType;
  }
  char* redirect = nullptr;
  if (curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr) {
    response.RedirectUrl = redirect;
  }
  if (!request.CaptureHeads) response.ResponseHead.clear();
  return response;
}

sdk::errors::Error RedirectError(const HttpResponse& response) {
  nb::Error error;
  error.StatusCode = static_cast<int>(response.StatusCode);
  error.Message = response.RedirectUrl.empty()
                      ? "The API answered with a redirect without a location; check the API endpoint"
                      : "The API answered with a redirect to " + response.RedirectUrl +
                            ", which is not followed; check the API endpoint";
  return nb::ToError(std::move(error));
}

}  // namespace api::session
