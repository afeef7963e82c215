// The HTTPS client of the transports, over libcurl: one for the process, so
// that every call of a command, REST or XML-RPC and whatever the service,
// goes over one connection to the endpoint. TLS peers are always verified
// (CURL_CA_BUNDLE or SSL_CERT_FILE name the trusted roots when set), only
// http and https are spoken, redirects are not followed and the time-out
// covers the whole request. Answers may come compressed in any encoding the
// loaded libcurl decodes: the body handed over is the decoded one, and an
// answer whose decoded body is larger than kMaxResponseBytes fails the call.
// Proxies come from the environment as for curl (proxy.h). Cookies the API
// sets are kept for the process and sent back as their domain and path say.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/errors/errors.h"

using CURL = void;

namespace api::session {

inline constexpr std::size_t kMaxResponseBytes = std::size_t{256} << 20;

// What is known of a successful answer when its body starts to arrive.
struct BodyStart {
  long StatusCode = 0;
  std::size_t DeclaredLength = 0;  // 0: the answer declares none, or it is compressed
  std::string ContentType;
};

struct HttpRequest {
  std::string_view Method;  // GET, POST, PUT or DELETE
  std::string Url;
  std::vector<std::string> Headers;  // "Name: value"; "Name:" drops a header libcurl would add
  // Basic authentication, sent with the request, when BasicUser is set.
  const std::string* BasicUser = nullptr;
  const std::string* BasicPassword = nullptr;
  const std::string* Body = nullptr;
  std::chrono::seconds Timeout{0};
  bool CaptureHeads = false;  // keep the request and response heads for a debug dump
  // When set, the body of a successful (2xx) answer goes here piece by piece as it
  // arrives instead of into HttpResponse::Body. A failure stops the transfer, and
  // Do returns it as it is.
  std::function<sdk::errors::Status(std::string_view piece, const BodyStart& start)> OnSuccessBody;
};

struct HttpResponse {
  long StatusCode = 0;
  std::string Body;
  std::string ContentType;
  std::string RedirectUrl;   // where a redirect answer points (not followed)
  std::string RequestHead;   // when CaptureHeads
  std::string ResponseHead;  // when CaptureHeads, and of an answer that asks to wait (429, 503)
  bool Streamed = false;     // the body went to OnSuccessBody
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole answer; fails on transport errors,
  // with "Error during HTTP request: ", the cause and where, or with the error
  // of the request's body taker as it is.
  sdk::errors::Result<HttpResponse> Do(const HttpRequest& request);

 private:
  CURL* curl_;
};

// The client of the process, made on the first request.
HttpClient& ProcessHttpClient();

// A URL as messages show it: without its query (masks and filters have no
// bearing on where a request went) and without credentials.
std::string ShownUrl(std::string_view url);

// The error of an answer that is an HTML page (a proxy's, or a network's
// login page) where the API's answer was expected.
sdk::errors::Error HtmlPageError(const HttpResponse& response, std::string_view url);

// The error of a successful answer to a listing whose body is empty or blank: an empty
// listing is written as an empty array, never as nothing.
sdk::errors::Error EmptyListingError(const HttpResponse& response, std::string_view url);

// The error of a redirect answer, which is never followed (the credentials would go along
// to another place): it names where the answer points and the HTTP status.
sdk::errors::Error RedirectError(const HttpResponse& response);

}  // namespace api::session
