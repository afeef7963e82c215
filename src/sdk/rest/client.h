// A small REST helper: requests built by chaining, sent over HTTP(S), with
// JSON replies decoded into a success or an error target.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/errors/errors.h"

namespace sdk::rest {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What goes over the wire.
struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  std::string body;
};

struct Response {
  long statusCode = 0;
  std::string body;
};

// The detail of a non-success reply that has no decodable error body.
struct ErrorResponse {
  long StatusCode = 0;
  std::string Message;
};

// "empty response body": a success reply without a body where one was expected.
const errors::Error& ErrEmptyResponseBody();

// "Content-Type" for "content-type": the first letter and each letter after a hyphen upper case.
std::string CanonicalHeaderKey(std::string_view name);

// "a=1&b=x+y": keys in ascending order, values escaped as in a form.
std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

class Request {
 public:
  Request(std::string method, std::string rawUrl) : method_(std::move(method)), rawUrl_(std::move(rawUrl)) {}

  Request& Method(std::string method);
  Request& Set(std::string_view name, std::string value);  // replaces the header
  Request& Add(std::string_view name, std::string value);  // adds a header value
  Request& Query(std::string name, std::string value);
  Request& Field(std::string name, std::string value);  // a form field
  Request& Body(std::string text);                      // raw bytes
  Request& Body(nlohmann::json value);                  // encoded as JSON

  // The address with the query merged in, and the body: the form when fields
  // were added (with its content type), otherwise the body value.
  errors::Result<HttpRequest> Build() const;

 private:
  std::string method_;
  std::string rawUrl_;
  Headers headers_;
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<std::pair<std::string, std::string>> fields_;
  std::variant<std::monostate, std::string, nlohmann::json> body_;
};

// Receives a decoded reply; an error means the reply did not fit.
using Decoder = std::function<errors::Status(const nlohmann::json&)>;

struct Client {
  Headers DefaultHeader;  // added to every request that lacks the header

  // Sends the request (Accept and Content-Type default to JSON). A success
  // status decodes the body into onSuccess; a failure status whose body
  // decodes into onError returns the response without error, otherwise the
  // error is an ErrorResponse. Either decoder may be empty.
  errors::Result<Response> Do(const Request& request, const Decoder& onSuccess, const Decoder& onError) const;
};

// Sends one request over libcurl; only http and https are allowed.
errors::Result<Response> Send(const HttpRequest& request);

}  // namespace sdk::rest
