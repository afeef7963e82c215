/*
 * Maps typed C++ methods onto named remote calls. A service method wraps its parameters as Param
 * values and passes the API's method name to call or callEach; both go through callInto, which
 * hands the service name, arguments and options to the session. The answer is decoded into a typed
 * result, or passed on element by element for the server listings. Nothing is stored between
 * calls: the object addressed, the mask, filter and paging all come from the service record the
 * method is invoked on.
 */
#include "api/services/services.h"

#include "api/session/result_ref.h"

namespace api::services {
namespace {

using session::Param;

// Sends one call of the service with its options and leaves the answer in result.
template <class Service, class T>
sdk::errors::Status callInto(const Service& service, std::string_view method, const std::vector<Param>& args,
                             T& result) {
  // Session is null in a default-made service record; this turns that into an ordinary error
  // before the pointer is used.
  if (service.Session == nullptr) return sdk::errors::Fail("the service has no session");
  // The session fills the caller's variable through the ResultRef, so result has to stay alive
  // until DoRequest returns.
  return service.Session->DoRequest(Service::kService, method, args, service.Options, session::ResultRef::Of(result));
}

// T comes first so that a caller names only the answer type, as in call<bool>(*this, ...), while
// Service is deduced. The default empty args serve the methods that take no parameters.
template <class T, class Service>
Result<T> call(const Service& service, std::string_view method, const std::vector<Param>& args = {}) {
  // Value-initialised, so a bool starts as false and a list as empty. On failure NB_TRY leaves
  // with the error and this value is not returned.
  T result{};
  NB_TRY(callInto(service, method, args, result));
  return result;
}

// A listing handed over element by element.
template <class Service, class T>
sdk::errors::Status callEach(const Service& service, std::string_view method, const dt::Each<T>& each) {
  // callInto takes its target by non-const reference while each is const, hence the local copy. It
  // stands where a result variable would, and the Status reports only success or failure.
  dt::Each<T> taker = each;
  return callInto(service, method, {}, taker);
}

}  // namespace

std::string NormalizeMask(std::string_view mask) {
  // This test has to come first: "mask[id]" also contains a bracket and would otherwise turn into
  // "mask[mask[id]]".
  if (mask.starts_with("mask[")) return std::string(mask);
  // A comma or bracket marks more than a single property path. An empty mask has neither and stays
  // empty.
  if (mask.find_first_of("[,") != std::string_view::npos) return "mask[" + std::string(mask) + "]";
  return std::string(mask);
}

Result<dt::User_Customer> Account::GetCurrentUser() const { return call<dt::User_Customer>(*this, "getCurrentUser"); }
// The complete list is gathered in memory before it is returned, unlike the server listings below.
Result<std::vector<dt::Dns_Domain>> Account::GetDomains() const {
  return call<std::vector<dt::Dns_Domain>>(*this, "getDomains");
}
// The servers reach the caller through each, so there is no list to return.
sdk::errors::Status Account::GetVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(*this, "getVirtualGuests", each);
}
sdk::errors::Status Account::GetHourlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(*this, "getHourlyVirtualGuests", each);
}
sdk::errors::Status Account::GetMonthlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(*this, "getMonthlyVirtualGuests", each);
}
Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>> Account::GetPrivateBlockDeviceTemplateGroups()
    const {
  return call<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>(*this, "getPrivateBlockDeviceTemplateGroups");
}

// Arguments are positional. An empty optional is still wrapped and sent, so ttl remains the third
// argument even when host or data is absent.
Result<dt::Dns_Domain_ResourceRecord_AType> Dns_Domain::CreateARecord(std::optional<std::string> host,
                                                                      std::optional<std::string> data,
                                                                      std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord_AType>(*this, "createARecord", {Param(host), Param(data), Param(ttl)});
}
Result<dt::Dns_Domain_ResourceRecord_AaaaType> Dns_Domain::CreateAaaaRecord(std::optional<std::string> host,
                                                                            std::optional<std::string> data,
                                                                            std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord_AaaaType>(*this, "createAaaaRecord",
                                                      {Param(host), Param(data), Param(ttl)});
}
// Takes an address and a pointer name where the A and AAAA calls take host and data; the answer is
// the general record type.
Result<dt::Dns_Domain_ResourceRecord> Dns_Domain::CreatePtrRecord(std::optional<std::string> ipAddress,
                                                                  std::optional<std::string> ptrRecord,
                                                                  std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord>(*this, "createPtrRecord",
                                             {Param(ipAddress), Param(ptrRecord), Param(ttl)});
}
Result<std::vector<dt::Dns_Domain_ResourceRecord>> Dns_Domain::GetResourceRecords() const {
  return call<std::vector<dt::Dns_Domain_ResourceRecord>>(*this, "getResourceRecords");
}

// The record to change is chosen by the Id option; the template is the only argument.
Result<bool> Dns_Domain_ResourceRecord::EditObject(const dt::Dns_Domain_ResourceRecord& templateObject) const {
  return call<bool>(*this, "editObject", {Param(templateObject)});
}

// The non-template half of PlaceOrder. It lives here because call has internal linkage and a
// template in the header could not reach it. The order is already a Param, so one body serves the
// different container types.
Result<dt::Container_Product_Order_Receipt> Product_Order::placeOrder(Param orderData,
                                                                      std::optional<bool> saveAsQuote) const {
  return call<dt::Container_Product_Order_Receipt>(*this, "placeOrder", {std::move(orderData), Param(saveAsQuote)});
}

Result<std::vector<dt::Product_Package>> Product_Package::GetAllObjects() const {
  return call<std::vector<dt::Product_Package>>(*this, "getAllObjects");
}
Result<std::vector<dt::Product_Item>> Product_Package::GetItems() const {
  return call<std::vector<dt::Product_Item>>(*this, "getItems");
}

// The method name matters beyond the request: the cleartext check compares against exactly
// "getPortalLoginToken" to recognise that a password is being sent. The two spellings must stay
// equal.
Result<dt::Container_User_Customer_Portal_Token> User_Customer::GetPortalLoginToken(
    std::optional<std::string> username, std::optional<std::string> password,
    std::optional<std::int64_t> securityQuestionId, std::optional<std::string> securityQuestionAnswer) const {
  return call<dt::Container_User_Customer_Portal_Token>(
      *this, "getPortalLoginToken",
      {Param(username), Param(password), Param(securityQuestionId), Param(securityQuestionAnswer)});
}
Result<std::vector<dt::User_Customer_ApiAuthentication>> User_Customer::GetApiAuthenticationKeys() const {
  return call<std::vector<dt::User_Customer_ApiAuthentication>>(*this, "getApiAuthenticationKeys");
}
// The API's answer is a plain string, not a key record as in the listing above.
Result<std::string> User_Customer::AddApiAuthenticationKey() const {
  return call<std::string>(*this, "addApiAuthenticationKey");
}

Result<dt::Virtual_Guest> Virtual_Guest::GetObject() const { return call<dt::Virtual_Guest>(*this, "getObject"); }
Result<dt::Container_Virtual_Guest_Configuration> Virtual_Guest::GetCreateObjectOptions() const {
  return call<dt::Container_Virtual_Guest_Configuration>(*this, "getCreateObjectOptions");
}
// Answers with an order container, a type that PlaceOrder accepts by pointer.
Result<dt::Container_Product_Order> Virtual_Guest::GenerateOrderTemplate(
    const dt::Virtual_Guest& templateObject) const {
  return call<dt::Container_Product_Order>(*this, "generateOrderTemplate", {Param(templateObject)});
}
Result<dt::Virtual_Guest> Virtual_Guest::CreateObject(const dt::Virtual_Guest& templateObject) const {
  return call<dt::Virtual_Guest>(*this, "createObject", {Param(templateObject)});
}
Result<bool> Virtual_Guest::SetTags(std::optional<std::string> tags) const {
  return call<bool>(*this, "setTags", {Param(tags)});
}
// The whole vector becomes one Param, so the API gets a single list argument, not one argument per
// entry.
Result<bool> Virtual_Guest::SetUserMetadata(const std::vector<std::string>& metadata) const {
  return call<bool>(*this, "setUserMetadata", {Param(metadata)});
}
Result<bool> Virtual_Guest::EditObject(const dt::Virtual_Guest& templateObject) const {
  return call<bool>(*this, "editObject", {Param(templateObject)});
}
// An empty optional is still passed as the one argument; no default speed is filled in here.
Result<bool> Virtual_Guest::SetPublicNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const {
  return call<bool>(*this, "setPublicNetworkInterfaceSpeed", {Param(newSpeed)});
}
Result<bool> Virtual_Guest::SetPrivateNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const {
  return call<bool>(*this, "setPrivateNetworkInterfaceSpeed", {Param(newSpeed)});
}
// Exactly three arguments go out, with blockDevices as one list in the middle. An empty list still
// holds its place, so note stays third.
Result<dt::Provisioning_Version1_Transaction> Virtual_Guest::CreateArchiveTransaction(
    std::optional<std::string> groupName, const std::vector<dt::Virtual_Guest_Block_Device>& blockDevices,
    std::optional<std::string> note) const {
  return call<dt::Provisioning_Version1_Transaction>(*this, "createArchiveTransaction",
                                                     {Param(groupName), Param(blockDevices), Param(note)});
}
Result<std::vector<dt::Dns_Domain>> Virtual_Guest::GetReverseDomainRecords() const {
  return call<std::vector<dt::Dns_Domain>>(*this, "getReverseDomainRecords");
}
// The power and life-cycle calls from here on take no arguments and act on the guest set with Id.
// Their outcome has two layers: an error when the call failed, otherwise the bool the API
// answered, which can itself be false.
Result<bool> Virtual_Guest::DeleteObject() const { return call<bool>(*this, "deleteObject"); }
Result<bool> Virtual_Guest::Pause() const { return call<bool>(*this, "pause"); }
Result<bool> Virtual_Guest::Resume() const { return call<bool>(*this, "resume"); }
Result<bool> Virtual_Guest::PowerOn() const { return call<bool>(*this, "powerOn"); }
Result<bool> Virtual_Guest::PowerOff() const { return call<bool>(*this, "powerOff"); }
Result<bool> Virtual_Guest::PowerOffSoft() const { return call<bool>(*this, "powerOffSoft"); }
Result<bool> Virtual_Guest::RebootDefault() const { return call<bool>(*this, "rebootDefault"); }
Result<bool> Virtual_Guest::RebootSoft() const { return call<bool>(*this, "rebootSoft"); }
Result<bool> Virtual_Guest::RebootHard() const { return call<bool>(*this, "rebootHard"); }
Result<bool> Virtual_Guest::ExecuteRescueLayer() const { return call<bool>(*this, "executeRescueLayer"); }
// The answer is kept as a string for the caller to interpret, so a successful Result says only
// that the call went through.
Result<std::string> Virtual_Guest::ReloadOperatingSystem(
    std::optional<std::string> token, const dt::Container_Hardware_Server_Configuration& config) const {
  return call<std::string>(*this, "reloadOperatingSystem", {Param(token), Param(config)});
}

Result<dt::Virtual_Guest_Block_Device_Template_Group> Virtual_Guest_Block_Device_Template_Group::GetObject() const {
  return call<dt::Virtual_Guest_Block_Device_Template_Group>(*this, "getObject");
}
// Returns a list of the same record type that GetObject returns singly.
Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>
Virtual_Guest_Block_Device_Template_Group::GetPublicImages() const {
  return call<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>(*this, "getPublicImages");
}

}  // namespace api::services
