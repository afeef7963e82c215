/*
 * Performs a call as one HTTP request and turns the answer into the caller's value or an error.
 * RestTransport::DoRequest builds the verb, path, query and JSON body from the call, then sends
 * them through the process's HTTP client. A listing that the caller takes one element at a time
 * can be decoded piece by piece during the transfer; other answers are collected, checked for
 * redirects, requests to wait and HTML pages, and only then handed to decodeSuccess or apiError.
 * ResultRef tells the decoding steps what kind of value is wanted and where to write it.
 */
#include "api/session/rest_transport.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/json/listing.h"
#include "api/datatypes/memory_budget.h"
#include "api/nb/error.h"
#include "api/session/failure.h"
#include "api/session/http.h"
#include "api/session/log.h"
#include "api/session/redact.h"
#include "api/session/result_ref.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// The error body of a refused call.
struct ApiErrorBody {
  static constexpr std::string_view kName = "the API's error answer";
  using Base = datatypes::Entity;
  // Both members are optional, so an error object lacking one still decodes; the readers use an
  // empty string in its place.
  std::optional<std::string> Code;
  std::optional<std::string> Error;
  static constexpr auto Fields() {
    return std::tuple{datatypes::F("code", &ApiErrorBody::Code), datatypes::F("error", &ApiErrorBody::Error)};
  }
};

// For these methods the HTTP verb and the URL carry the meaning, and BuildPath leaves their names
// out of the path.
bool isObjectMethod(std::string_view method) {
  constexpr std::array<std::string_view, 6> kObjectMethods{"getObject",     "deleteObject", "createObject",
                                                           "createObjects", "editObject",   "editObjects"};
  return std::ranges::find(kObjectMethods, method) != kObjectMethods.end();
}

std::string_view verbFor(std::string_view method, bool hasArgs) {
  if (method == "deleteObject") return "DELETE";
  if (method == "editObject" || method == "editObjects") return "PUT";
  if (method == "createObject" || method == "createObjects") return "POST";
  // Other methods need POST only to carry parameters in a body. The creating methods above are
  // POST even without arguments.
  return hasArgs ? "POST" : "GET";
}

void appendQueryEscaped(std::string& out, std::string_view value) {
  // The unsigned type matters: passing a negative char to isalnum is undefined, and bytes above
  // 0x7F must format as two hex digits. A comma becomes %2C, and each byte of a UTF-8 character is
  // escaped separately.
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
}

std::string encodeBody(const std::vector<Param>& args) {
  std::string body = "{\"parameters\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) body += ',';
    args[i].EncodeJson(body);
  }
  body += "]}";
  return body;
}

simdjson::ondemand::parser& sharedParser() {
  // One parser serves all decoding here, so its buffers are reused. A simdjson on-demand parser
  // handles one document at a time, so a decode must be finished before the next begins.
  static simdjson::ondemand::parser parser;
  return parser;
}

// What the API answered, as the user reads it in a complaint: an empty body,
// or its first characters.
std::string answered(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return "an empty body";
  return datatypes::json::Excerpt(body, 0);
}

// The decoder's complaint about an answer, in the user's terms.
sdk::errors::Error complaint(std::string_view body, const sdk::errors::Error& cause) {
  if (!cause.As<datatypes::json::Problem>()) return cause;  // not about the body
  const std::string what = answered(body);
  // A description that does not open with a quotation mark, such as "an empty body", is reported
  // as not being JSON at all; otherwise the decoder's own words are kept.
  if (!what.starts_with('\'')) return sdk::errors::Error::New("the API answered with " + what + ", not JSON");
  return sdk::errors::Error::New("the API's answer could not be read: " + cause.Text());
}

sdk::errors::Error decodingError(const sdk::errors::Error& cause) {
  return nb::ToError(nb::Error{0, "", cause.Text(), cause});
}

// A number or boolean spelled in the body that is not one.
sdk::errors::Error notA(std::string_view body, std::string_view expected) {
  return decodingError(
      sdk::errors::Error::New(fmt::format("the API answered {} where {} was expected", answered(body), expected)));
}

sdk::errors::Result<std::uint64_t> parseUnsigned(std::string_view text) {
  // The prefix selects the base: "0x1F" gives 31, "017" gives 15, and a lone "0" stays decimal.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Requiring ptr to reach the end rejects trailing characters, so "12abc" is an error and not 12.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
    return sdk::errors::Fail(fmt::format("parsing unsigned number \"{}\": invalid syntax or out of range", text));
  }
  return value;
}

sdk::errors::Status decodeSuccess(std::string& body, const ResultRef& result) {
  // This runs before the switch, so the cases below see the enclosed text: {"id":1} has become
  // [{"id":1}].
  if (result.IsList && (body.empty() || body.front() != '[')) {
    // The API answers a list of one element as the bare element; null means none.
    body = body == "null" ? "[]" : "[" + body + "]";
  }
  switch (result.Kind) {
    case ResultKind::Void:
      return {};
    case ResultKind::Text:
      *static_cast<std::string*>(result.Target) = std::move(body);
      return {};
    case ResultKind::Bytes: {
      auto& bytes = *static_cast<std::vector<std::uint8_t>*>(result.Target);
      if (body.size() < 2) {
        bytes.clear();  // a lone "[" has nothing between its ends
      } else {
        // Drops the first and last byte, which undoes the enclosing above: with IsList set, an
        // answer abc arrives here as [abc] and the caller gets abc.
        bytes.assign(body.begin() + 1, body.end() - 1);
      }
      return {};
    }
    case ResultKind::Unsigned: {
      auto value = parseUnsigned(body);
      if (!value) return sdk::errors::Fail(notA(body, "a whole number"));
      *static_cast<std::uint64_t*>(result.Target) = *value;
      return {};
    }
    case ResultKind::Boolean: {
      // On text that is not a boolean the target is still written, as false, before the error is
      // returned. The Unsigned case leaves its target alone on failure.
      const std::optional<bool> value = sdk::text::ParseBool(body);
      *static_cast<bool*>(result.Target) = value.value_or(false);
      if (!value) return sdk::errors::Fail(notA(body, "true or false"));
      return {};
    }
    case ResultKind::Decoded: {
      // simdjson reads in wide blocks that may pass the end of the text, so the padding has to be
      // in place before decoding.
      datatypes::json::PadForDecoding(body);
      if (auto status = result.DecodeJson(result.Target, sharedParser(), body); !status) {
        return sdk::errors::Fail(decodingError(complaint(body, status.error())));
      }
      return {};
    }
  }
  return {};
}

sdk::errors::Error apiError(long status, std::string& body) {
  ApiErrorBody decoded;
  // If the body is not the expected error object, the HTTP status is still reported, with an empty
  // code and the decoding complaint as the message.
  if (auto parsed = datatypes::json::Unmarshal(body, decoded); !parsed) {
    const auto cause = complaint(body, parsed.error());
    return nb::ToError(nb::Error{static_cast<int>(status), "", cause.Text(), cause});
  }
  return nb::ToError(nb::Error{static_cast<int>(status), decoded.Code.value_or(""), decoded.Error.value_or(""), {}});
}

// A 429 or 503 answer, with the API's code and message when its body is the
// API's error object.
sdk::errors::Error askedToWait(const HttpResponse& response, std::string_view url, const Session& sess) {
  ApiErrorBody said;
  // Resets the object after a failed decode, so that members filled before the failure do not
  // reach the message.
  if (!datatypes::json::Unmarshal(response.Body, said)) said = {};
  return AskedToWait(response, said.Code.value_or(""), said.Error.value_or(""), url, sess);
}

}  // namespace

std::string BuildPath(std::string_view service, std::string_view method, const nb::Options& options) {
  std::string path(service);
  // With id 5, the service Account and the method getUsers give Account/5/getUsers.json, while
  // getObject gives Account/5.json.
  if (options.Id) path += fmt::format("/{}", *options.Id);
  if (!isObjectMethod(method)) {
    path += '/';
    path += method;
  }
  path += ".json";
  return path;
}

std::string EncodeQuery(const nb::Options& options) {
  std::string query;
  auto add = [&](std::string_view key, std::string_view value) {
    if (!query.empty()) query += '&';
    query += key;
    query += '=';
    appendQueryEscaped(query, value);
  };
  if (!options.Filter.empty()) add("objectFilter", options.Filter);
  if (!options.Mask.empty()) add("objectMask", options.Mask);
  // The limit travels as "offset,limit". A limit of 50 without an offset gives 0,50, escaped to
  // 0%2C50; an offset without a limit is not sent.
  if (options.Limit) add("resultLimit", fmt::format("{},{}", options.Offset.value_or(0), *options.Limit));
  return query;
}

sdk::errors::Status RestTransport::DoRequest(Session& sess, std::string_view service, std::string_view method,
                                             const std::vector<Param>& args, const nb::Options& options,
                                             const ResultRef& result) {
  std::string body;
  if (!args.empty()) body = encodeBody(args);

  const std::string endpoint = sess.Endpoint.empty() ? PublicRestEndpoint() : sess.Endpoint;
  HttpRequest request;
  request.Method = verbFor(method, !args.empty());
  request.Url = fmt::format("{}/{}", TrimEndpoint(endpoint), BuildPath(service, method, options));
  if (std::string query = EncodeQuery(options); !query.empty()) request.Url += "?" + query;
  request.Headers = {"Content-Type:", "Expect:"};
  // The request holds pointers to the session's credentials and to the local body, so these must
  // stay alive and in place until Do returns.
  request.BasicUser = &sess.UserName;
  request.BasicPassword = &sess.APIKey;
  request.Body = args.empty() ? nullptr : &body;
  request.Timeout = sess.Timeout.count() != 0 ? sess.Timeout : kDefaultTimeout;

  if (sess.Debug) {
    Log("[DEBUG] Path:  " + RedactUrlCredentials(request.Url));
    // Two maskings are combined: ShownArgs hides an argument by its position, RedactJson hides
    // members by name. The body to be sent was encoded separately above and is unaffected.
    Log("[DEBUG] Parameters:  " + RedactJson(args.empty() ? "" : encodeBody(ShownArgs(method, args))));
  }

  // A listing taken one element at a time is decoded while it arrives, from
  // its opening bracket on; anything else is collected and decoded whole. The
  // debug dump shows the whole answer, so it is collected then.
  std::string early;
  // Declared before listing, so it is destroyed after it; the decoder is created with a reference
  // to this budget.
  std::optional<datatypes::MemoryBudget> budget;
  std::unique_ptr<datatypes::json::ListingDecoder> listing;
  // The answer began as a JSON listing, so a failure is about what it holds.
  const auto inUserTerms = [](sdk::errors::Status status) -> sdk::errors::Status {
    if (!status) return sdk::errors::Fail(decodingError(complaint("[", status.error())));
    return {};
  };
  if (result.JsonListing != nullptr && !sess.Debug) {
    request.OnSuccessBody = [&](std::string_view piece, const BodyStart& start) -> sdk::errors::Status {
      if (listing) return inUserTerms(listing->Feed(piece));
      // Pieces pile up until Takes recognizes a listing. The decoder is then created and given all
      // the text so far, and later pieces go straight to it.
      early.append(piece);
      if (!datatypes::json::ListingDecoder::Takes(early)) return {};
      budget.emplace(start.DeclaredLength);
      listing = result.JsonListing(result.Target, sharedParser(), *budget, start.DeclaredLength);
      return inUserTerms(listing->Feed(std::exchange(early, {})));
    };
  }

  auto response = ProcessHttpClient().Do(request);
  if (!response) return sdk::errors::Fail(response.error());
  // The decoder has already consumed the answer, so there is no body left for the checks below;
  // Finish gives the final verdict.
  if (listing) return inUserTerms(listing->Finish());
  // The body was delivered in pieces but did not start a listing, so the collected text is put
  // back for the ordinary path.
  if (response->Streamed) response->Body = std::move(early);

  if (sess.Debug) {
    Log("[DEBUG] Response:  " +
        (method == "addApiAuthenticationKey" ? std::string(kRedacted) : RedactJson(response->Body)));
  }

  if (response->StatusCode >= 300 && response->StatusCode <= 399) return sdk::errors::Fail(RedirectError(*response));
  if (AsksToWait(response->StatusCode)) return sdk::errors::Fail(askedToWait(*response, request.Url, sess));
  // Comes before the success branch because a page can arrive with status 200, and a Text result
  // would accept it as the answer.
  if (datatypes::json::LooksLikeHtml(response->Body)) return sdk::errors::Fail(HtmlPageError(*response, request.Url));
  if (response->StatusCode >= 200 && response->StatusCode <= 299) {
    // decodeSuccess would enclose an empty body as "[]" and so report an empty listing; this check
    // turns that case into an error first.
    if (result.IsList && response->Body.find_first_not_of(" \t\r\n") == std::string::npos) {
      return sdk::errors::Fail(EmptyListingError(*response, request.Url));
    }
    return decodeSuccess(response->Body, result);
  }
  return sdk::errors::Fail(apiError(response->StatusCode, response->Body));
}

}  // namespace api::session
