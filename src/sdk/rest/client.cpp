/*
 * Turns a built request into one libcurl transfer and sorts the outcome into a response or an
 * error. Do builds the request, fills in missing headers and passes it to Send, and only then
 * judges the status and decodes the body. Send knows nothing of JSON or of good and bad statuses.
 * Each transfer gets its own handle; only libcurl's one-time set-up and a fixed error object
 * outlive a call.
 */
#include "sdk/rest/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "sdk/curl_loader/curl_loader.h"
#include "sdk/format/format.h"
#include "sdk/text/text.h"

namespace sdk::rest {
namespace {

// libcurl may call this several times for one reply, so the bytes are appended. Returning a count
// other than the one received would make the transfer fail.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Compares byte for byte, so both sides need the spelling of CanonicalHeaderKey: "accept" does not
// match "Accept".
bool hasHeader(const Headers& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const auto& header) { return header.first == name; });
}

std::string decodeErrorText(const std::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// "POST" becomes "Post", for error messages only.
std::string methodLabel(const std::string& method) {
  std::string label = method;
  for (std::size_t i = 1; i < label.size(); ++i) label[i] = text::ToLower(label[i]);
  return label;
}

}  // namespace

const errors::Error& ErrEmptyResponseBody() {
  static const errors::Error error = errors::Error::New("empty response body");
  return error;
}

errors::Result<Response> Send(const HttpRequest& request) {
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return errors::Fail("cannot create an HTTP client");
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

  Response response;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  // libcurl copies the address but keeps mere pointers to the header list, the body, the error
  // buffer and the response body, so these must live until the transfer ends.
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
  if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || !request.body.empty()) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size lets a body contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // A 404 is still CURLE_OK here: only a failed transfer becomes an error.
  if (const CURLcode code = curl_easy_perform(handle); code != CURLE_OK) {
    const std::string reason = curl_loader::Describe(code, errorText);
    return errors::Fail(methodLabel(request.method) + " \"" + request.url + "\": " + reason);
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.statusCode);
  return response;
}

errors::Result<Response> Client::Do(const Request& request, const Decoder& onSuccess, const Decoder& onError) const {
  NB_TRY_ASSIGN(HttpRequest http, request.Build());
  for (const auto& header : DefaultHeader) {
    // The check sees headers already added, so of two defaults with one name only the first is
    // sent.
    if (!hasHeader(http.headers, header.first)) http.headers.push_back(header);
  }
  if (!hasHeader(http.headers, "Accept")) http.headers.emplace_back("Accept", "application/json");
  if (!hasHeader(http.headers, "Content-Type")) http.headers.emplace_back("Content-Type", "application/json");

  NB_TRY_ASSIGN(Response response, Send(http));
  if (response.statusCode < 200 || response.statusCode > 299) {
    if (!response.body.empty() && onError) {
      // With exceptions off, text that is not JSON gives a discarded value and falls through to
      // the general error.
      const auto decoded = nlohmann::json::parse(response.body, nullptr, false);
      if (!decoded.is_discarded() && onError(decoded)) return response;
    }
    return errors::Fail(errors::Error::WithDetail(
        format::Sprintf("Error response from server. Status code: %v; message: %v", response.statusCode, response.body),
        ErrorResponse{response.statusCode, response.body}));
  }
  if (onSuccess) {
    if (response.body.empty()) return errors::Fail(ErrEmptyResponseBody());
    nlohmann::json decoded;
    try {
      // Parsed with exceptions, unlike above, because their text explains the failure to the
      // caller.
      decoded = nlohmann::json::parse(response.body);
    } catch (const std::exception& e) {
      return errors::Fail(decodeErrorText(e));
    }
    NB_TRY(onSuccess(decoded));
  }
  return response;
}

}  // namespace sdk::rest
