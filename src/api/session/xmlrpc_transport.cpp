/*
 * Makes one API call as an XML-RPC POST and turns the answer into the caller's result. DoRequest
 * sends the document that EncodeMethodCall builds, with the headers struct ahead of the arguments,
 * then sorts the outcome: a failed transfer, an answer that asks to wait, an HTML page or an empty
 * listing ends the call with its own error. A whole body goes through DecodeAnswer, while a
 * listing can be fed to a decoder piece by piece and completed by finishListing. Both ways meet in
 * judge, so faults and HTTP statuses are treated alike.
 */
#include "api/session/xmlrpc_transport.h"

#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/xmlrpc/encode.h"
#include "api/datatypes/xmlrpc/listing.h"
#include "api/datatypes/xmlrpc/xml_text.h"
#include "api/nb/error.h"
#include "api/session/failure.h"
#include "api/session/http.h"
#include "api/session/log.h"
#include "api/session/redact.h"
#include "api/session/result_ref.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

namespace xr = datatypes::xmlrpc;

// Writes the JSON text of an object filter as XML-RPC while it is read, so that a member
// repeated under one object (two "tagReferences" conditions: both tags) stays repeated, as in
// the text: objects become structs, arrays arrays, texts strings, numbers doubles, true and
// false booleans, null an empty value.
class FilterWriter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FilterWriter(std::string& out) : out_(out) {}

  bool null() override { return scalar(std::nullopt); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
  bool string(string_t& value) override { return scalar(std::string_view(value)); }
  // JSON text has no binary values, so this is not expected to run; returning false would stop the
  // parse.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return opened("<value><struct>", Container::Object); }
  // Opens the member only. Its end tag is written by written() once the value is complete, which
  // for a nested object or array is at its closing bracket.
  bool key(string_t& name) override {
    xr::BeginMember(out_, name);
    return true;
  }
  bool end_object() override { return closed("</struct></value>"); }
  bool start_array(std::size_t) override { return opened("<value><array><data>", Container::Array); }
  bool end_array() override { return closed("</data></array></value>"); }
  // Returning false makes sax_parse return false, which encodeHeaders turns into its invalid JSON
  // error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Container { Object, Array };

  template <class Value>
  bool scalar(const Value& value) {
    xr::Encode(out_, value);
    return written();
  }
  // After a whole value: a member of an object ends with it.
  bool written() {
    // For {"a":{"b":1}} the 1 ends member b, the inner brace ends member a, and the outer brace
    // finds the stack empty and ends nothing. Array elements have no member around them, so they
    // add nothing here.
    if (!open_.empty() && open_.back() == Container::Object) xr::EndMember(out_);
    return true;
  }
  bool opened(std::string_view text, Container container) {
    out_ += text;
    open_.push_back(container);
    return true;
  }
  bool closed(std::string_view text) {
    out_ += text;
    // The pop comes before written(), which must look at the container around the one just closed;
    // otherwise the closed object itself would be taken for the parent.
    open_.pop_back();
    return written();
  }

  std::string& out_;
  // The containers still open, the innermost last; empty outside the top-level value.
  std::vector<Container> open_;
};

// <member><name>name</name>value</member>
template <class Value>
void member(std::string& out, std::string_view name, const Value& value) {
  xr::BeginMember(out, name);
  xr::Encode(out, value);
  xr::EndMember(out);
}

// A member whose value is a struct of the members `inner` writes.
template <class Inner>
void structMember(std::string& out, std::string_view name, Inner inner) {
  xr::BeginMember(out, name);
  out += "<value><struct>";
  inner();
  out += "</struct></value>";
  xr::EndMember(out);
}

// Builds the struct value of the "headers" parameter. Each part is written only when the session
// or the options supply it, so a call without any of them sends an empty struct. Only a filter
// that is not valid JSON makes it fail.
sdk::errors::Result<std::string> encodeHeaders(const Session& sess, std::string_view service,
                                               const nb::Options& options) {
  std::string out = "<value><struct>";
  // Collected apart from the output so that "authenticate" is left out altogether when there are
  // no credentials.
  std::string credentials;
  if (!sess.UserName.empty()) member(credentials, "username", std::string_view(sess.UserName));
  if (!sess.APIKey.empty()) member(credentials, "apiKey", std::string_view(sess.APIKey));
  if (sess.UserId != 0) member(credentials, "userId", sess.UserId);
  if (!sess.AuthToken.empty()) member(credentials, "authToken", std::string_view(sess.AuthToken));
  // Either half of a portal login is enough to mark the credentials as a login token; a user name
  // and API key alone go without a complexType.
  if (sess.UserId != 0 || !sess.AuthToken.empty()) {
    member(credentials, "complexType", std::string_view("PortalLoginToken"));
  }
  if (!credentials.empty()) structMember(out, "authenticate", [&] { out += credentials; });
  if (options.Id) {
    structMember(out, fmt::format("{}InitParameters", service), [&] { member(out, "id", *options.Id); });
  }
  if (!options.Mask.empty()) {
    // A bare mask is wrapped and a wrapped one is kept: "id" becomes "mask[id]", and "mask[id]"
    // stays as it is.
    std::string mask = options.Mask.starts_with("mask[") ? options.Mask : "mask[" + options.Mask + "]";
    structMember(out, "Nimbrel_ObjectMask", [&] { member(out, "mask", std::string_view(mask)); });
  }
  if (!options.Filter.empty()) {
    std::string filter;
    FilterWriter writer(filter);
    if (!nlohmann::json::sax_parse(options.Filter, &writer)) {
      return sdk::errors::Fail(fmt::format("Error encoding object filter: invalid JSON: {}", options.Filter));
    }
    xr::BeginMember(out, fmt::format("{}ObjectFilter", service));
    // The writer has already produced a complete value element, so the text is appended as it
    // stands; passing it through member() would encode it a second time, as a string.
    out += filter;
    xr::EndMember(out);
  }
  // The offset travels only beside a limit, and counts as 0 when it is not set: a limit of 50
  // alone asks for 50 from offset 0.
  if (options.Limit) {
    structMember(out, "resultLimit", [&] {
      member(out, "limit", *options.Limit);
      member(out, "offset", options.Offset.value_or(0));
    });
  }
  out += "</struct></value>";
  return out;
}

bool namesLatin1(const std::string& contentType) {
  return sdk::text::ContainsFold(contentType, "iso-8859-1") || sdk::text::ContainsFold(contentType, "latin1");
}

// An answer once parsed, whole or the end of a listing decoded while it arrived: a fault, a
// status error, a text that is not well-formed, or the value `decode` takes.
template <class Decode>
sdk::errors::Status judge(long statusCode, const pugi::xml_document& doc, const pugi::xml_parse_result& parsed,
                          ResultKind kind, Decode decode) {
  pugi::xml_node answer = doc.child("methodResponse");
  bool ok2xx = statusCode >= 200 && statusCode <= 299;
  // The fault is looked for before the status is judged, because its code and text say more than a
  // bare HTTP number, and a fault is an error under a 2xx status too.
  if (parsed) {
    pugi::xml_node fault = answer.child("fault");
    if (fault && fault.first_child()) {
      nb::Error error;
      error.StatusCode = static_cast<int>(statusCode);
      for (pugi::xml_node member : fault.child("value").child("struct").children("member")) {
        std::string_view name = member.child_value("name");
        if (name == "faultCode") error.Exception = xr::ScalarText(member.child("value"));
        if (name == "faultString") error.Message = xr::ScalarText(member.child("value"));
      }
      return sdk::errors::Fail(nb::ToError(std::move(error)));
    }
  }
  // The status comes before the parse result: a 500 with a body that is not XML is reported as a
  // 500, not as a text that is not well-formed.
  if (!ok2xx) return sdk::errors::Fail(nb::ToError(nb::Error{static_cast<int>(statusCode), "", "", {}}));
  if (!parsed) return sdk::errors::Fail(xr::NotWellFormed(parsed));
  pugi::xml_node value = answer.child("params").child("param").child("value");
  // A missing value is success only for a call that expects nothing back; any other kind of result
  // would otherwise be left unfilled without an error.
  if (!value) {
    if (kind == ResultKind::Void) return {};
    return sdk::errors::Fail("error: the XML-RPC answer holds no value");
  }
  return decode(value);
}

// A listing decoded while it arrived: what is left of it once it has all come.
sdk::errors::Status finishListing(xr::ListingDecoder& listing, const HttpResponse& response, const ResultRef& result) {
  pugi::xml_document doc;
  NB_TRY_ASSIGN(pugi::xml_parse_result parsed, listing.Finish(doc));
  return judge(response.StatusCode, doc, parsed, result.Kind,
               [&](const pugi::xml_node& value) { return listing.DecodeRest(value); });
}

// The debug dump of a call: its request, then its answer or its failure, secrets masked.
void dump(const HttpRequest& request, const std::string& shownBody, const sdk::errors::Result<HttpResponse>& response,
          std::string_view method) {
  // The captured head exists only when an answer came; after a failed transfer a request line is
  // put together from the method and URL instead.
  std::string head = response ? response->RequestHead : fmt::format("{} {} HTTP/1.1\r\n", request.Method, request.Url);
  Log("->>>Request:\n" + RedactHead(head) + shownBody);
  if (!response) {
    Log("Error:" + response.error().Text());
    return;
  }
  // The answer to this method is the new API key itself, so the whole body is masked rather than
  // searched for secrets.
  std::string body = method == "addApiAuthenticationKey" ? std::string(kRedacted) : RedactXmlRpc(response->Body);
  Log("\n\n<<<-Response:\n" + RedactHead(response->ResponseHead) + body);
}

// A 429 or 503 answer, with the fault's code and text when its body is a fault.
// The body is parsed in place, so a copy of it is.
sdk::errors::Error askedToWait(const HttpResponse& response, std::string_view url, const Session& sess) {
  HttpResponse parsed = response;
  // A Void target serves because only the error matters: 429 and 503 lie outside 2xx, so judge
  // never reaches the decoding step. If the error is not an nb::Error, the code and text stay
  // empty.
  datatypes::Void none;
  nb::Error said;
  if (auto decoded = DecodeAnswer(parsed, ResultRef::Of(none)); !decoded) {
    if (const auto* fault = decoded.error().As<nb::Error>()) said = *fault;
  }
  return AskedToWait(response, said.Exception, said.Message, url, sess);
}

}  // namespace

sdk::errors::Status DecodeAnswer(HttpResponse& response, const ResultRef& result) {
  // Redirects are refused before the body is looked at, whatever it holds.
  if (response.StatusCode >= 300 && response.StatusCode <= 399) return sdk::errors::Fail(RedirectError(response));
  datatypes::MemoryBudget budget(response.Body.size());
  // Latin-1 applies when either the HTTP header or the document names it; otherwise UTF-8 is
  // passed explicitly, so that pugixml does not guess the encoding.
  const bool latin1 = namesLatin1(response.ContentType) || xr::DeclaresLatin1(response.Body);
  const pugi::xml_encoding encoding = latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8;
  // This check and the charge below need the text as it arrived, so they come before the parse,
  // which rewrites the buffer in place.
  if (const auto nul = xr::FindNulReference(response.Body)) return sdk::errors::Fail(xr::NulReference(*nul));
  NB_TRY(xr::ChargeDocument(response.Body, encoding, budget));
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(response.Body.data(), response.Body.size(), pugi::parse_default, encoding);
  // Reported as the spent budget here, since judge would call it a text that is not well-formed.
  if (parsed.status == pugi::status_out_of_memory) return sdk::errors::Fail(budget.Spent());
  // The document's nodes point into response.Body, so the body must stay untouched until decoding
  // is done.
  return judge(response.StatusCode, doc, parsed, result.Kind,
               [&](const pugi::xml_node& value) { return result.DecodeXmlRpc(result.Target, value, budget); });
}

sdk::errors::Result<std::string> EncodeMethodCall(const Session& sess, std::string_view service,
                                                  std::string_view method, const std::vector<Param>& args,
                                                  const nb::Options& options) {
  // The headers come back as a complete value element, placed below as the only member of the
  // first parameter's struct. The arguments follow as parameters of their own, in the order given.
  NB_TRY_ASSIGN(std::string headers, encodeHeaders(sess, service, options));
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodCall><methodName>";
  datatypes::xmlrpc::AppendXmlText(body, method);
  body += "</methodName><params><param><value><struct><member><name>headers</name>";
  body += headers;
  body += "</member></struct></value></param>";
  for (const auto& arg : args) {
    body += "<param>";
    arg.EncodeXmlRpc(body);
    body += "</param>";
  }
  body += "</params></methodCall>";
  return body;
}

sdk::errors::Status XmlRpcTransport::DoRequest(Session& sess, std::string_view service, std::string_view method,
                                               const std::vector<Param>& args, const nb::Options& options,
                                               const ResultRef& result) {
  std::string url = fmt::format("{}/{}", TrimEndpoint(sess.Endpoint), service);
  if (const auto problem = UrlProblem(url)) {
    return sdk::errors::Fail(
        fmt::format("Could not create an xmlrpc client for {}: the URL is not valid: {} (URL: '{}')", service, *problem,
                    ShownUrl(url)));
  }

  NB_TRY_ASSIGN(std::string body, EncodeMethodCall(sess, service, method, args, options));
  HttpRequest request;
  request.Method = "POST";
  request.Url = url;
  request.Headers = {"Content-Type: text/xml", "Expect:"};
  // The request holds a pointer, so body must stay alive and unchanged until Do returns.
  request.Body = &body;
  request.Timeout = sess.Timeout.count() != 0 ? sess.Timeout : kDefaultTimeout;
  request.CaptureHeads = sess.Debug;

  // A listing taken one element at a time is decoded while it arrives; the
  // debug dump shows the text the decoder read.
  std::string shown;
  // Optional because its size is known only when the answer starts. It is declared before the
  // decoder that is handed it, and so is destroyed after it.
  std::optional<datatypes::MemoryBudget> budget;
  std::unique_ptr<xr::ListingDecoder> listing;
  if (result.XmlRpcListing != nullptr) {
    request.OnSuccessBody = [&](std::string_view piece, const BodyStart& start) -> sdk::errors::Status {
      if (sess.Debug) shown.append(piece);
      // The first piece decides whether this is a page or a listing and creates the decoder; later
      // pieces go straight to Feed. An answer without a body never gets here and leaves listing
      // null.
      if (!listing) {
        // An HTML page stops the transfer: nothing of it is read.
        if (datatypes::json::LooksLikeHtml(piece)) {
          return sdk::errors::Fail(HtmlPageError(HttpResponse{.StatusCode = start.StatusCode}, url));
        }
        const auto encoding = namesLatin1(start.ContentType) ? xr::Encoding::Latin1 : xr::Encoding::Declared;
        budget.emplace(start.DeclaredLength);
        listing = result.XmlRpcListing(result.Target, *budget, start.DeclaredLength, encoding);
      }
      return listing->Feed(piece);
    };
  }

  auto response = ProcessHttpClient().Do(request);
  if (sess.Debug) {
    // A streamed body went to the callback, so the copy kept for the dump takes its place.
    if (response && response->Streamed) response->Body = std::move(shown);
    // Encoded a second time with the arguments in their shown form; the body that was sent is not
    // changed.
    auto shownBody = EncodeMethodCall(sess, service, method, ShownArgs(method, args), options);
    dump(request, RedactXmlRpc(shownBody.value_or("")), response, method);
  }
  // Checked only after the dump, so that a failed transfer is logged too.
  if (!response) return sdk::errors::Fail(response.error());
  if (AsksToWait(response->StatusCode)) return sdk::errors::Fail(askedToWait(*response, url, sess));
  // A redirect may well carry an HTML page, and must still reach DecodeAnswer for its redirect
  // error. A streamed answer had its first piece checked as it arrived.
  const bool redirect = response->StatusCode >= 300 && response->StatusCode <= 399;
  if (!redirect && !response->Streamed && datatypes::json::LooksLikeHtml(response->Body)) {
    return sdk::errors::Fail(HtmlPageError(*response, url));
  }
  // A decoder that was not collecting has taken its elements already, and only the rest is left to
  // judge. One that collected hands its text over as the body, to be decoded whole like any other
  // answer.
  if (listing && !listing->Collected()) return finishListing(*listing, *response, result);
  if (listing) {
    response->Body = std::move(listing->Text());
    listing.reset();
  }
  // A successful answer of nothing but white space gets an error of its own where a list was
  // expected, before the parser could complain of the empty text.
  if (response->StatusCode >= 200 && response->StatusCode <= 299 && result.IsList &&
      response->Body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return sdk::errors::Fail(EmptyListingError(*response, url));
  }
  return DecodeAnswer(*response, result);
}

}  // namespace api::session
