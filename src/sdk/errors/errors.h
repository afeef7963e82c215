// Errors are values: every operation that can fail returns a Result<T> or a
// Status, and nothing is thrown across modules.
//
// An Error is a small immutable handle. Copies share one payload, so a fixed
// error (a single shared value such as "path not found") is recognised by
// identity with Is(), while the text is what the user finally reads.
// A module may attach a typed detail (the API error record, for example) that
// callers read back with As<T>().
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sdk::errors {

class [[nodiscard]] Error {
 public:
  // A new, distinct error with the given text.
  static Error New(std::string text) { return Error(std::make_shared<const Payload>(std::move(text), std::any{})); }

  // A new error that carries a typed detail next to its text.
  template <class Detail>
  static Error WithDetail(std::string text, Detail detail) {
    return Error(std::make_shared<const Payload>(std::move(text), std::any(std::move(detail))));
  }

  const std::string& Text() const { return payload_->text; }

  // True when both handles denote the same error value (not merely the same text).
  bool Is(const Error& other) const { return payload_ == other.payload_; }

  // The attached detail of type Detail, or nullptr.
  template <class Detail>
  const Detail* As() const {
    return std::any_cast<Detail>(&payload_->detail);
  }

 private:
  struct Payload {
    Payload(std::string t, std::any d) : text(std::move(t)), detail(std::move(d)) {}
    std::string text;
    std::any detail;
  };
  explicit Error(std::shared_ptr<const Payload> p) : payload_(std::move(p)) {}

  std::shared_ptr<const Payload> payload_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error::New(std::move(text))); }

}  // namespace sdk::errors

// Returns the error of a failed Status or Result from the enclosing function.
#define NB_TRY(expr)                                                 \
  do {                                                               \
    if (auto nb_try_result_ = (expr); !nb_try_result_) {             \
      return ::sdk::errors::Fail(std::move(nb_try_result_).error()); \
    }                                                                \
  } while (false)

#define NB_CONCAT_INNER_(a, b) a##b
#define NB_CONCAT_(a, b) NB_CONCAT_INNER_(a, b)

// Declares or assigns lhs from a Result, returning its error on failure:
//   NB_TRY_ASSIGN(auto guest, service.GetObject());
#define NB_TRY_ASSIGN(lhs, expr) NB_TRY_ASSIGN_IMPL_(NB_CONCAT_(nb_try_value_, __LINE__), lhs, expr)
#define NB_TRY_ASSIGN_IMPL_(tmp, lhs, expr)                     \
  auto tmp = (expr);                                            \
  if (!tmp) return ::sdk::errors::Fail(std::move(tmp).error()); \
  lhs = std::move(*tmp)
