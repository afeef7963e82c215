/*
 * Collects the parts of a request and encodes them into the final address, headers and body. The
 * chained setters only store values, unescaped; Build does the escaping and merging on copies, so
 * it leaves the request unchanged and can be called again. Query parameters and form fields share
 * one encoder, EncodeForm, and header names are made canonical on entry so that later lookups can
 * compare them exactly.
 */
#include <algorithm>

#include "sdk/format/format.h"
#include "sdk/rest/client.h"

namespace sdk::rest {
namespace {

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Works on bytes, so a multi-byte UTF-8 character becomes several escapes: "é" gives "%C3%A9".
std::string queryEscape(std::string_view text) {
  static constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Without the cast, a negative char would index outside kHex.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed escape is kept as text: "50%" stays "50%", and EncodeForm later writes it as
// "50%25".
std::string queryUnescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Removes every value of the header, then adds the new one at the end; the name must already be
// canonical.
void replaceHeader(Headers& headers, const std::string& name, std::string value) {
  std::erase_if(headers, [&](const auto& header) { return header.first == name; });
  headers.emplace_back(name, std::move(value));
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    // A name with a space or a non-ASCII byte is returned exactly as given, even if earlier
    // letters were already changed.
    if (c == ' ' || static_cast<unsigned char>(c) >= 0x80) return std::string(name);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto sorted = fields;
  // The stable sort keeps values of a repeated key in the order they were added: b=2, a=1, b=1
  // gives "a=1&b=2&b=1".
  std::ranges::stable_sort(sorted, {}, [](const auto& field) { return field.first; });
  std::string out;
  for (const auto& [key, value] : sorted) {
    if (!out.empty()) out += '&';
    out += queryEscape(key) + "=" + queryEscape(value);
  }
  return out;
}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Set(std::string_view name, std::string value) {
  replaceHeader(headers_, CanonicalHeaderKey(name), std::move(value));
  return *this;
}

Request& Request::Add(std::string_view name, std::string value) {
  headers_.emplace_back(CanonicalHeaderKey(name), std::move(value));
  return *this;
}

Request& Request::Query(std::string name, std::string value) {
  query_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::Field(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
  return *this;
}

// Both overloads fill the same variant, so the last call wins.
Request& Request::Body(std::string text) {
  body_ = std::move(text);
  return *this;
}

Request& Request::Body(nlohmann::json value) {
  body_ = std::move(value);
  return *this;
}

errors::Result<HttpRequest> Request::Build() const {
  HttpRequest request{method_, rawUrl_, headers_, ""};
  // Without added parameters the address stays untouched, its own query neither sorted nor escaped
  // again. Otherwise "/p?b=2&a#top" with c = "x y" becomes "/p?a=&b=2&c=x+y#top".
  if (!query_.empty()) {
    std::string url = rawUrl_;
    std::string fragment;
    // The fragment is cut off first, since a "?" after "#" belongs to it and the query must end
    // before it.
    if (const auto hash = url.find('#'); hash != std::string::npos) {
      fragment = url.substr(hash);
      url.erase(hash);
    }
    std::vector<std::pair<std::string, std::string>> merged;
    if (const auto question = url.find('?'); question != std::string::npos) {
      const std::string existing = url.substr(question + 1);
      url.erase(question);
      std::size_t start = 0;
      while (start <= existing.size()) {
        // Without a further "&" this is the end of the text, and start then moves one past it,
        // which ends the loop.
        const auto amp = std::min(existing.find('&', start), existing.size());
        const std::string_view pair = std::string_view(existing).substr(start, amp - start);
        if (!pair.empty()) {
          const auto equals = pair.find('=');
          // Splits at the first "=" only: "a=b=c" has the key "a" and the value "b=c". Unescaping
          // here keeps EncodeForm from escaping twice.
          merged.emplace_back(queryUnescape(pair.substr(0, equals)),
                              equals == std::string_view::npos ? "" : queryUnescape(pair.substr(equals + 1)));
        }
        start = amp + 1;
      }
    }
    merged.insert(merged.end(), query_.begin(), query_.end());
    request.url = url + "?" + EncodeForm(merged) + fragment;
  }
  // Fields win over a body and override the caller's Content-Type. A JSON body sets none;
  // Client::Do supplies it.
  if (!fields_.empty()) {
    request.body = EncodeForm(fields_);
    replaceHeader(request.headers, "Content-Type", "application/x-www-form-urlencoded");
  } else if (const auto* text = std::get_if<std::string>(&body_)) {
    request.body = *text;
  } else if (const auto* json = std::get_if<nlohmann::json>(&body_)) {
    try {
      // dump throws on strings that are not valid UTF-8.
      request.body = json->dump();
    } catch (const std::exception& e) {
      return errors::Fail(format::Sprintf("Invalid JSON request: %v", e.what()));
    }
  }
  return request;
}

}  // namespace sdk::rest
