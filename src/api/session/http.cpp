#include "api/session/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "api/nb/error.h"
#include "api/session/failure.h"
#include "api/session/proxy.h"
#include "api/session/redact.h"
#include "sdk/curl_loader/curl_loader.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// libcurl hands the body over in pieces of up to this size: a large answer
// arrives in fewer, larger reads.
constexpr long kReceiveBuffer = 512L << 10;

// The API's heads are a few hundred bytes; a head larger than this is refused
// before it costs memory (libcurl's own limits are a line of 100 KB and, in
// newer releases, 300 KB in all).
constexpr std::size_t kMaxHeadBytes = std::size_t{256} << 10;

struct Transfer {
  CURL* curl;
  const HttpRequest* request;
  HttpResponse* response;
  BodyStart start;
  std::size_t received = 0;
  std::size_t headBytes = 0;
  std::string contentEncoding;  // as the answer's head names it
  bool chunked = false;
  bool started = false;  // the first piece of the body has arrived
  bool tooLarge = false;
  bool headTooLarge = false;
  std::optional<sdk::errors::Error> takerError;  // why the body's taker stopped the transfer
};

// The value of a header line, without the blanks around it.
std::string_view headerValue(std::string_view line, std::size_t nameLength) {
  std::string_view value = line.substr(nameLength);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && std::string_view(" \t\r\n").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  return value;
}

// A text libcurl knows of the transfer, or "" when it has none.
std::string infoText(CURL* curl, CURLINFO info) {
  char* text = nullptr;
  if (curl_easy_getinfo(curl, info, &text) != CURLE_OK || text == nullptr) return "";
  return text;
}

bool compressed(std::string_view contentEncoding) {
  return !contentEncoding.empty() && !sdk::text::EqualFold(contentEncoding, "identity");
}

// The first piece of the body decides where it goes: to the request's taker when
// the answer is a success, else into the response.
void startBody(Transfer& transfer) {
  transfer.started = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.start.ContentType = infoText(transfer.curl, CURLINFO_CONTENT_TYPE);
  // A compressed answer's length is that of its compressed form, which says
  // nothing of the decoded body's.
  if (compressed(transfer.contentEncoding)) transfer.start.DeclaredLength = 0;
  transfer.start.StatusCode = status;
  transfer.response->Streamed = transfer.request->OnSuccessBody && status >= 200 && status <= 299;
  if (!transfer.response->Streamed && transfer.start.DeclaredLength != 0) {
    transfer.response->Body.reserve(transfer.start.DeclaredLength);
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
  if (auto taken = transfer.request->OnSuccessBody(std::string_view(data, n), transfer.start); !taken) {
    transfer.takerError = std::move(taken).error();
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
    transfer->contentEncoding.clear();
    transfer->chunked = false;
  }
  transfer->headBytes += n;
  if (transfer->headBytes > kMaxHeadBytes) {
    transfer->headTooLarge = true;
    return 0;
  }
  transfer->response->ResponseHead.append(line);
  if (sdk::text::StartsWithFold(line, "content-encoding:")) transfer->contentEncoding = headerValue(line, 17);
  if (sdk::text::StartsWithFold(line, "transfer-encoding:")) {
    transfer->chunked = sdk::text::ContainsFold(headerValue(line, 18), "chunked");
  }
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

// What the transfer saw, for the message of its failure.
FailedTransfer failedTransfer(CURLcode code, const char* errorText, const Transfer& transfer) {
  const std::size_t declared = compressed(transfer.contentEncoding) ? 0 : transfer.start.DeclaredLength;
  return FailedTransfer{.Code = code,
                        .LibraryText = errorText,
                        .Timeout = transfer.request->Timeout,
                        .HeadTooLarge = transfer.headTooLarge,
                        .TooLarge = transfer.tooLarge,
                        .BodyStarted = transfer.started,
                        .Chunked = transfer.chunked,
                        .ContentEncoding = transfer.contentEncoding,
                        .Missing = declared > transfer.received ? declared - transfer.received : 0};
}

// The error of an answer that is not what a call expects, in our words, with its HTTP status.
sdk::errors::Error answerError(const HttpResponse& response, const std::string& text) {
  return nb::ToError(nb::Error{static_cast<int>(response.StatusCode), "", text, sdk::errors::Error::New(text)});
}

}  // namespace

HttpClient::HttpClient() {
  globalInit();
  curl_ = curl_easy_init();
  if (curl_ == nullptr) return;
  // The cookie engine, once on, keeps the cookies of every answer for the handle's life.
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
  // Every encoding this libcurl decodes is asked for; it decodes the answer.
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
}

HttpClient::~HttpClient() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

HttpClient& ProcessHttpClient() {
  static HttpClient client;
  return client;
}

sdk::errors::Result<HttpResponse> HttpClient::Do(const HttpRequest& request) {
  if (curl_ == nullptr) {
    // Usually libcurl itself is missing; its loader says which file and package.
    if (auto loaded = sdk::curl_loader::Load(); !loaded) {
      return sdk::errors::Fail(sdk::errors::Error::Wrap(
          fmt::format("Error during HTTP request: {}", loaded.error().Text()), loaded.error()));
    }
    return sdk::errors::Fail("Error during HTTP request: libcurl could not start an HTTP transfer (out of memory?)");
  }
  // Every option a request depends on is set below, so the handle (with its
  // connections and cookies) is reused as it is.
  HttpResponse response;
  Transfer transfer{curl_, &request, &response};
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  for (const auto& header : request.Headers) headers = curl_slist_append(headers, header.c_str());

  // The proxy is chosen here rather than by libcurl, so that a failure can name it.
  const Proxy proxy = ProxyFor(request.Url, ProxyVariablesFromEnvironment());
  curl_easy_setopt(curl_, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROXY, proxy.Url.c_str());
  curl_easy_setopt(curl_, CURLOPT_NOPROXY, "");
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
  const bool basic = request.BasicUser != nullptr;
  curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, basic ? CURLAUTH_BASIC : CURLAUTH_NONE);
  curl_easy_setopt(curl_, CURLOPT_USERNAME, basic ? request.BasicUser->c_str() : nullptr);
  curl_easy_setopt(curl_, CURLOPT_PASSWORD, basic && request.BasicPassword ? request.BasicPassword->c_str() : nullptr);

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
  if (transfer.takerError) return sdk::errors::Fail(*transfer.takerError);
  if (transfer.tooLarge || transfer.headTooLarge || code != CURLE_OK) {
    return sdk::errors::Fail(FailureText(failedTransfer(code, errorText, transfer), request.Url, proxy));
  }
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.StatusCode);
  response.ContentType = infoText(curl_, CURLINFO_CONTENT_TYPE);
  response.RedirectUrl = infoText(curl_, CURLINFO_REDIRECT_URL);
  // The head of an answer that asks to wait tells how long.
  if (!request.CaptureHeads && !AsksToWait(response.StatusCode)) response.ResponseHead.clear();
  return response;
}

std::string ShownUrl(std::string_view url) { return RedactUrlCredentials(url.substr(0, url.find('?'))); }

sdk::errors::Error HtmlPageError(const HttpResponse& response, std::string_view url) {
  return answerError(response,
                     fmt::format("the answer is an HTML page, not the API's (HTTP {}, URL: '{}'): check the endpoint, "
                                 "and whether a proxy or a network's login page stands in the way",
                                 response.StatusCode, ShownUrl(url)));
}

sdk::errors::Error EmptyListingError(const HttpResponse& response, std::string_view url) {
  return answerError(response, fmt::format("the API answered with an empty body where a list was expected (HTTP {}, "
                                           "URL: '{}'): try again, and check the endpoint if it goes on",
                                           response.StatusCode, ShownUrl(url)));
}

sdk::errors::Error RedirectError(const HttpResponse& response) {
  const std::string message = response.RedirectUrl.empty()
                                  ? "The API answered with a redirect without a location; check the API endpoint"
                                  : "The API answered with a redirect to " +
                                        RedactUrlCredentials(response.RedirectUrl) +
                                        ", which is not followed; check the API endpoint";
  return nb::ToError(nb::Error{static_cast<int>(response.StatusCode), "", message, {}});
}

}  // namespace api::session
