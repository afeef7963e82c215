#include "api/session/failure.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "api/datatypes/json/value.h"
#include "api/nb/error.h"
#include "api/session/http.h"
#include "api/session/proxy.h"
#include "api/session/redact.h"
#include "api/session/session.h"
#include "sdk/curl_loader/curl_loader.h"
#include "sdk/text/escape.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// libcurl 8.6 and later name it CURLE_TOO_LARGE; older headers lack the name.
constexpr int kTooLarge = 100;

std::string count(long long n, std::string_view unit) { return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s"); }

// Whether libcurl knows every coding the answer names: it asks for all it
// decodes, so a coding it does not know was never asked for.
bool knownCodings(std::string_view contentEncoding) {
  constexpr std::array<std::string_view, 6> kKnown{"identity", "gzip", "x-gzip", "deflate", "br", "zstd"};
  std::size_t pos = 0;
  while (pos <= contentEncoding.size()) {
    std::size_t comma = std::min(contentEncoding.find(',', pos), contentEncoding.size());
    std::string_view coding = contentEncoding.substr(pos, comma - pos);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    if (!coding.empty() && std::ranges::none_of(kKnown, [&](auto k) { return sdk::text::EqualFold(coding, k); })) {
      return false;
    }
    pos = comma + 1;
  }
  return true;
}

// What libcurl's URL parser finds wrong with a URL; flags as it takes them.
std::optional<std::string> urlProblem(std::string_view url, unsigned int flags) {
  // libcurl's parser reads a text without a scheme differently from release to release.
  if (url.find("://") == std::string_view::npos) return "it does not start with http:// or https://";
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  const CURLUcode code = curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), flags);
  curl_url_cleanup(handle);
  if (code == CURLUE_OK) return std::nullopt;
  if (const std::string_view words = sdk::curl_loader::UrlMeaning(code); !words.empty()) return std::string(words);
  return fmt::format("libcurl's URL parser refused it (error {}: {})", static_cast<int>(code), curl_url_strerror(code));
}

struct Cause {
  std::string words;
  bool proxy = false;  // it was the proxy that could not be used
};

// What went wrong, from the code and what the transfer saw; libcurl's own text
// only for a code rare enough to have no words here.
Cause causeOf(const FailedTransfer& failure, std::string_view url, const Proxy& proxy) {
  const int code = failure.Code;
  // libcurl refuses a header line over its own limit as out of memory (7.x) or
  // too large (8.x): either way before the body.
  if (failure.HeadTooLarge || ((code == CURLE_OUT_OF_MEMORY || code == kTooLarge) && !failure.BodyStarted)) {
    return {"the answer's headers are too large to be read"};
  }
  if (failure.TooLarge) return {fmt::format("the answer is larger than {} MiB", kMaxResponseBytes >> 20)};
  if (code == CURLE_BAD_CONTENT_ENCODING) {
    if (!knownCodings(failure.ContentEncoding)) {
      return {fmt::format("the answer came in the encoding '{}', which was not asked for", failure.ContentEncoding)};
    }
    return {fmt::format("the answer's compressed data ({}) is broken", failure.ContentEncoding)};
  }
  if ((code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE) && failure.Chunked) {
    return {"the answer broke off, or its chunked body is garbled"};
  }
  if (code == CURLE_PARTIAL_FILE && failure.Missing != 0) {
    return {fmt::format("{} ({} missing)", sdk::curl_loader::Meaning(code), count(failure.Missing, "byte"))};
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return {fmt::format("the request timed out: no whole answer within {}", count(failure.Timeout.count(), "second"))};
  }
  if (!proxy.Url.empty()) {
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
      // A proxy may speak SOCKS, which is no scheme of a URL to fetch.
      if (auto problem = urlProblem(proxy.Url, CURLU_NON_SUPPORT_SCHEME)) {
        return {"the proxy's URL is not valid: " + *problem, true};
      }
    }
    // Through a proxy, the only connection made is to the proxy.
    if (code == CURLE_COULDNT_CONNECT) {
      return {"cannot connect to the proxy: nothing accepts connections at its address and port", true};
    }
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY) {
      return {std::string(sdk::curl_loader::Meaning(code)), true};
    }
  }
  if (code == CURLE_URL_MALFORMAT) {
    if (auto problem = UrlProblem(url)) return {"the URL is not valid: " + *problem};
  }
  // To an http or https URL, libcurl says so of an answer that is not HTTP/1 or
  // later (HTTP/0.9, or another protocol altogether).
  if (code == CURLE_UNSUPPORTED_PROTOCOL &&
      (sdk::text::StartsWithFold(url, "http://") || sdk::text::StartsWithFold(url, "https://"))) {
    return {std::string(sdk::curl_loader::Meaning(CURLE_WEIRD_SERVER_REPLY))};
  }
  return {sdk::curl_loader::Describe(code, failure.LibraryText)};
}

// The API's own words with the session's secrets masked.
std::string masked(std::string text, const Session& sess) {
  for (const std::string* secret : {&sess.APIKey, &sess.AuthToken}) {
    if (secret->empty()) continue;
    for (std::size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + kRedacted.size())) {
      text.replace(at, secret->size(), kRedacted);
    }
  }
  return text;
}

// The body's first line as a message shows it: secrets masked, at most 200
// bytes cut at the start of a character, "..." when more follows, and every
// control character escaped.
std::string firstLine(std::string_view body, const Session& sess) {
  constexpr std::size_t kShown = 200;
  const std::size_t start = std::min(body.find_first_not_of(" \t\r\n"), body.size());
  const std::size_t end = std::min(body.find_first_of("\r\n", start), body.size());
  std::string line = masked(RedactXmlRpc(RedactJson(body.substr(start, end - start))), sess);
  bool more = body.find_first_not_of(" \t\r\n", end) != std::string_view::npos;
  if (line.size() > kShown) {
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    more = true;
  }
  std::string shown = sdk::text::EscapeControls(line, sdk::text::Lines::Escape);
  if (more) shown += "...";
  return shown;
}

// The value of the first header of that name in an answer's head, or "".
std::string_view headerOf(std::string_view head, std::string_view name) {
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find('\n', pos);
    end = end == std::string_view::npos ? head.size() : end + 1;
    std::string_view line = head.substr(pos, end - pos);
    pos = end;
    if (line.size() <= name.size() || line[name.size()] != ':' || !sdk::text::StartsWithFold(line, name)) continue;
    std::string_view value = line.substr(name.size() + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    value.remove_prefix(first);
    return value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
  }
  return {};
}

}  // namespace

std::string FailureText(const FailedTransfer& failure, std::string_view url, const Proxy& proxy) {
  const Cause cause = causeOf(failure, url, proxy);
  const std::string where =
      cause.proxy ? fmt::format("(proxy: '{}', from {}; check the proxy, or list the API's host in no_proxy)",
                                proxy.Url, proxy.Variable)
                  : fmt::format("(URL: '{}')", ShownUrl(url));
  return RedactUrlCredentials(fmt::format("Error during HTTP request: {} {}", cause.words, where));
}

std::optional<std::string> UrlProblem(std::string_view url) { return urlProblem(url, 0); }

bool AsksToWait(long status) { return status == 429 || status == 503; }

std::optional<std::chrono::seconds> WaitAsked(std::string_view retryAfter, std::string_view date, std::time_t now) {
  if (retryAfter.empty()) return std::nullopt;
  if (std::ranges::all_of(retryAfter, [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(retryAfter.data(), retryAfter.data() + retryAfter.size(), seconds);
    if (error != std::errc() || end != retryAfter.data() + retryAfter.size()) return std::nullopt;
    return std::chrono::seconds{seconds};
  }
  const std::time_t until = curl_getdate(std::string(retryAfter).c_str(), nullptr);
  if (until == -1) return std::nullopt;
  std::time_t from = date.empty() ? -1 : curl_getdate(std::string(date).c_str(), nullptr);
  if (from == -1) from = now;
  return std::chrono::seconds{std::max<std::int64_t>(0, static_cast<std::int64_t>(until) - from)};
}

sdk::errors::Error AskedToWait(const HttpResponse& response, std::string_view code, std::string_view message,
                               std::string_view url, const Session& sess) {
  // What the API said: its error (code and message), else the body's first line
  // unless it is a page of markup.
  std::string said;
  if (!code.empty() || !message.empty()) {
    said = masked(std::string(code) + (!code.empty() && !message.empty() ? ": " : "") + std::string(message), sess);
  } else if (response.Body.find_first_not_of(" \t\r\n") != std::string::npos &&
             !sdk::text::ContainsFold(response.ContentType, "html") && !datatypes::json::LooksLikeHtml(response.Body)) {
    said = "the API answered '" + firstLine(response.Body, sess) + "'";
  }
  const std::string why =
      response.StatusCode == 429 ? "the API limits the rate of requests" : "the service is unavailable for now";
  const auto wait = WaitAsked(headerOf(response.ResponseHead, "retry-after"), headerOf(response.ResponseHead, "date"),
                              std::time(nullptr));
  const std::string when = !wait                ? "try again later"
                           : wait->count() == 0 ? "try again now"
                                                : "try again in " + count(wait->count(), "second");
  const std::string where = fmt::format("(HTTP {}, URL: '{}')", response.StatusCode, ShownUrl(url));
  const std::string text =
      said.empty() ? fmt::format("{} {}: {}", why, where, when) : fmt::format("{} {}: {}; {}", said, where, why, when);
  return nb::ToError(nb::Error{static_cast<int>(response.StatusCode), std::string(code), std::string(message),
                               sdk::errors::Error::New(text)});
}

}  // namespace api::session
