// What a user reads when a request fails before an answer of the API can be
// read: a transfer that failed, told in this program's words chosen from
// libcurl's code (the same on every libcurl release), and an answer that asks
// to come back later (429, 503), with when. Each names where it went wrong and
// shows no secret.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace api::session {

struct HttpResponse;
struct Proxy;
struct Session;

// What is known of a transfer that failed.
struct FailedTransfer {
  int Code = 0;                  // libcurl's CURLcode
  std::string_view LibraryText;  // libcurl's words for it: shown only with a rare code
  std::chrono::seconds Timeout{0};
  bool HeadTooLarge = false;  // the head passed this client's limit
  bool TooLarge = false;      // the body passed kMaxResponseBytes
  bool BodyStarted = false;   // the body had begun to arrive
  bool Chunked = false;
  std::string_view ContentEncoding;
  std::size_t Missing = 0;  // bytes of the declared length that never came; 0 when unknown
};

// "Error during HTTP request: ", what went wrong, and where: the URL, or the
// proxy when it is the proxy that could not be used.
std::string FailureText(const FailedTransfer& failure, std::string_view url, const Proxy& proxy);

// What is wrong with a URL ("its port is not a number from 0 to 65535"), or
// nothing when libcurl's URL parser takes it (or libcurl is missing, which the
// request itself then reports).
std::optional<std::string> UrlProblem(std::string_view url);

// Whether an answer's status asks to come back later: 429 (too many requests)
// and 503 (unavailable).
bool AsksToWait(long status);

// The wait a Retry-After value asks for: a number of seconds, or an HTTP date
// taken against the answer's own Date (the clock's `now` when it has none), so
// that a skewed clock does not change it. Nothing for a value that is absent or
// not one of these.
std::optional<std::chrono::seconds> WaitAsked(std::string_view retryAfter, std::string_view date, std::time_t now);

// The error of a 429 or 503 answer: what the API said (its code and message,
// else the first line of the body), the status, the URL, why, and when to try
// again. The session's secrets are masked wherever the API's words hold them.
// Nothing is retried: one request, one answer.
sdk::errors::Error AskedToWait(const HttpResponse& response, std::string_view code, std::string_view message,
                               std::string_view url, const Session& sess);

}  // namespace api::session
