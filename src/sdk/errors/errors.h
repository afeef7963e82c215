// Errors are values: every operation that can fail returns a Result<T> or a
// Status, and nothing is thrown across modules.
//
// An Error is a small immutable handle. Copies share one payload, so a fixed
// error (a single shared value such as "path not found") is recognised by
// identity with Is(), while the text is what the user finally reads.
// A module may attach a typed detail (the API error record, for example) that
// callers read back with As<T>(). An error that adds context to another keeps it:
// Is() and As<T>() see through to the error it wraps.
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

  // A new error with the whole given text (context and the cause's text) that wraps cause.
  static Error Wrap(std::string text, const Error& cause) {
    return Error(std::make_shared<const Payload>(std::move(text), std::any{}, cause.payload_));
  }

  const std::string& Text() const { return payload_->text; }

  // True when this error, or an error it wraps, is the same error value as other (not merely
  // the same text).
  bool Is(const Error& other) const {
    for (const Payload* p = payload_.get(); p != nullptr; p = p->cause.get()) {
      if (p == other.payload_.get()) return true;
    }
    return false;
  }

  // The detail of type Detail attached to this error or to the nearest error it wraps, or nullptr.
  template <class Detail>
  const Detail* As() const {
    for (const Payload* p = payload_.get(); p != nullptr; p = p->cause.get()) {
      if (const Detail* detail = std::any_cast<Detail>(&p->detail)) return detail;
    }
    return nullptr;
  }

 private:
  struct Payload {
    Payload(std::string t, std::any d, std::shared_ptr<const Payload> c = nullptr)
        : text(std::move(t)), detail(std::move(d)), cause(std::move(c)) {}
    std::string text;
    std::any detail;
    std::shared_ptr<const Payload> cause;  // the error this one adds context to
  };
  explicit Error(std::shared_ptr<const Payload> p) : payload_(std::move(p)) {}

  std::shared_ptr<const Payload> payload_;
};

// A value or an error; the compiler refuses to let either be dropped unread.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};

// Success or an error; the compiler refuses to let it be dropped unread.
class [[nodiscard]] Status : public std::expected<void, Error> {
 public:
  using std::expected<void, Error>::expected;
  Status() = default;
  Status(std::expected<void, Error> other) : std::expected<void, Error>(std::move(other)) {}
};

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
