#include "plugin/client/client.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "api/nb/error.h"
#include "plugin/i18n/i18n.h"
#include "sdk/text/text.h"

namespace plugin::client {
namespace {

using i18n::T;

enum class Account { Configured, Missing };

// The session's transport, with the way to set an account added to the error of a call that
// failed without one, or that the API refused for its credentials (HTTP 401): without an
// account the request goes to the built-in endpoint with no credentials, and what fails is
// only a symptom.
class AccountHint final : public api::session::TransportHandler {
 public:
  AccountHint(std::shared_ptr<api::session::TransportHandler> transport, Account account)
      : transport_(std::move(transport)), account_(account) {}

  sdk::errors::Status DoRequest(api::session::Session& sess, std::string_view service, std::string_view method,
                                const std::vector<api::session::Param>& args, const api::nb::Options& options,
                                const api::session::ResultRef& result) override {
    auto status = transport_->DoRequest(sess, service, method, args, options, result);
    if (status) return status;
    const sdk::errors::Error& error = status.error();
    const auto* refusal = error.As<api::nb::Error>();
    std::string hint =
        T("Run 'corvane nb config' to set the account, or set NB_USERNAME, NB_API_KEY and "
          "NB_ENDPOINT_URL.");
    if (account_ == Account::Missing) {
      hint = T("No Nimbrel account is configured.") + " " + hint;
    } else if (refusal == nullptr || refusal->StatusCode != 401) {
      return status;
    }
    return sdk::errors::Fail(sdk::errors::Error::Wrap(error.Text() + "\n" + hint, error));
  }

 private:
  std::shared_ptr<api::session::TransportHandler> transport_;
  Account account_;
};

}  // namespace

bool ParseTrace(std::string_view trace) { return sdk::text::ParseBool(trace).value_or(false); }

api::session::Session NewNimbrelClientSessionFromConfig(sdk::plugin::PluginContext& context) {
  bool debug = ParseTrace(context.Trace());
  auto& config = context.PluginConfig();
  std::string endpoint = config.GetString("NimbrelApiEndpoint").value;
  std::string username = config.GetString("NimbrelUsername").value;
  std::string apiKey = config.GetString("NimbrelApiKey").value;
  api::session::Session session = api::session::New(username, apiKey, endpoint);
  session.Debug = debug;
  // A negative time-out in the host file means the default, as zero does.
  session.Timeout = std::chrono::seconds{std::max(context.HTTPTimeout(), 0)};
  const Account account = session.UserName.empty() && session.APIKey.empty() ? Account::Missing : Account::Configured;
  session.TransportHandler = std::make_shared<AccountHint>(api::session::DefaultTransport(session.Endpoint), account);
  return session;
}

api::session::Session NewNimbrelClientSession(const std::string& apiEndpoint, const std::string& username,
                                              const std::string& password, std::string_view trace,
                                              std::int64_t timeoutSeconds) {
  api::session::Session session = api::session::New(username, password, apiEndpoint);
  session.Debug = ParseTrace(trace);
  session.Timeout = std::chrono::seconds{timeoutSeconds};
  return session;
}

}  // namespace plugin::client
