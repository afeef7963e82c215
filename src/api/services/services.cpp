#include "api/services/services.h"

#include "api/session/result_ref.h"

namespace api::services {
namespace {

using session::Param;

// Sends one call with a copy of the service's options and returns what the
// transport left in the result.
template <class T>
sdk::errors::Status callInto(session::Session* sess, std::string_view service, std::string_view method,
                             const std::vector<Param>& args, const nb::Options& options, T& result) {
  if (sess == nullptr) return sdk::errors::Fail("the service has no session");
  return sess->DoRequest(service, method, args, options, session::ResultRef::Of(result));
}

template <class T>
Result<T> call(session::Session* sess, std::string_view service, std::string_view method, std::vector<Param> args,
               const nb::Options& options) {
  T result{};
  NB_TRY(callInto(sess, service, method, args, options, result));
  return result;
}

// A listing handed over element by element.
template <class T>
sdk::errors::Status callEach(session::Session* sess, std::string_view service, std::string_view method,
                             const nb::Options& options, const dt::Each<T>& each) {
  dt::Each<T> taker = each;
  return callInto(sess, service, method, {}, options, taker);
}

constexpr std::string_view kAccount = "Nimbrel_Account";
constexpr std::string_view kDnsDomain = "Nimbrel_Dns_Domain";
constexpr std::string_view kResourceRecord = "Nimbrel_Dns_Domain_ResourceRecord";
constexpr std::string_view kProductOrder = "Nimbrel_Product_Order";
constexpr std::string_view kProductPackage = "Nimbrel_Product_Package";
constexpr std::string_view kUserCustomer = "Nimbrel_User_Customer";
constexpr std::string_view kVirtualGuest = "Nimbrel_Virtual_Guest";
constexpr std::string_view kTemplateGroup = "Nimbrel_Virtual_Guest_Block_Device_Template_Group";

}  // namespace

std::string NormalizeMask(std::string_view mask) {
  if (mask.starts_with("mask[")) return std::string(mask);
  if (mask.find_first_of("[,") != std::string_view::npos) return "mask[" + std::string(mask) + "]";
  return std::string(mask);
}

// Account

Result<dt::User_Customer> Account::GetCurrentUser() const {
  return call<dt::User_Customer>(Session, kAccount, "getCurrentUser", {}, Options);
}
Result<std::vector<dt::Dns_Domain>> Account::GetDomains() const {
  return call<std::vector<dt::Dns_Domain>>(Session, kAccount, "getDomains", {}, Options);
}
sdk::errors::Status Account::GetVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(Session, kAccount, "getVirtualGuests", Options, each);
}
sdk::errors::Status Account::GetHourlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(Session, kAccount, "getHourlyVirtualGuests", Options, each);
}
sdk::errors::Status Account::GetMonthlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const {
  return callEach(Session, kAccount, "getMonthlyVirtualGuests", Options, each);
}
Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>> Account::GetPrivateBlockDeviceTemplateGroups()
    const {
  return call<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>(
      Session, kAccount, "getPrivateBlockDeviceTemplateGroups", {}, Options);
}

// Dns_Domain

Result<dt::Dns_Domain_ResourceRecord_AType> Dns_Domain::CreateARecord(std::optional<std::string> host,
                                                                      std::optional<std::string> data,
                                                                      std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord_AType>(Session, kDnsDomain, "createARecord",
                                                   {Param(host), Param(data), Param(ttl)}, Options);
}
Result<dt::Dns_Domain_ResourceRecord_AaaaType> Dns_Domain::CreateAaaaRecord(std::optional<std::string> host,
                                                                            std::optional<std::string> data,
                                                                            std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord_AaaaType>(Session, kDnsDomain, "createAaaaRecord",
                                                      {Param(host), Param(data), Param(ttl)}, Options);
}
Result<dt::Dns_Domain_ResourceRecord> Dns_Domain::CreatePtrRecord(std::optional<std::string> ipAddress,
                                                                  std::optional<std::string> ptrRecord,
                                                                  std::optional<std::int64_t> ttl) const {
  return call<dt::Dns_Domain_ResourceRecord>(Session, kDnsDomain, "createPtrRecord",
                                             {Param(ipAddress), Param(ptrRecord), Param(ttl)}, Options);
}
Result<std::vector<dt::Dns_Domain_ResourceRecord>> Dns_Domain::GetResourceRecords() const {
  return call<std::vector<dt::Dns_Domain_ResourceRecord>>(Session, kDnsDomain, "getResourceRecords", {}, Options);
}

// Dns_Domain_ResourceRecord

Result<bool> Dns_Domain_ResourceRecord::EditObject(const dt::Dns_Domain_ResourceRecord& templateObject) const {
  return call<bool>(Session, kResourceRecord, "editObject", {Param(templateObject)}, Options);
}

// Product_Order

Result<dt::Container_Product_Order_Receipt> Product_Order::placeOrder(Param orderData,
                                                                      std::optional<bool> saveAsQuote) const {
  return call<dt::Container_Product_Order_Receipt>(Session, kProductOrder, "placeOrder",
                                                   {std::move(orderData), Param(saveAsQuote)}, Options);
}

// Product_Package

Result<std::vector<dt::Product_Package>> Product_Package::GetAllObjects() const {
  return call<std::vector<dt::Product_Package>>(Session, kProductPackage, "getAllObjects", {}, Options);
}
Result<std::vector<dt::Product_Item>> Product_Package::GetItems() const {
  return call<std::vector<dt::Product_Item>>(Session, kProductPackage, "getItems", {}, Options);
}

// User_Customer

Result<dt::Container_User_Customer_Portal_Token> User_Customer::GetPortalLoginToken(
    std::optional<std::string> username, std::optional<std::string> password,
    std::optional<std::int64_t> securityQuestionId, std::optional<std::string> securityQuestionAnswer) const {
  return call<dt::Container_User_Customer_Portal_Token>(
      Session, kUserCustomer, "getPortalLoginToken",
      {Param(username), Param(password), Param(securityQuestionId), Param(securityQuestionAnswer)}, Options);
}
Result<std::vector<dt::User_Customer_ApiAuthentication>> User_Customer::GetApiAuthenticationKeys() const {
  return call<std::vector<dt::User_Customer_ApiAuthentication>>(Session, kUserCustomer, "getApiAuthenticationKeys", {},
                                                                Options);
}
Result<std::string> User_Customer::AddApiAuthenticationKey() const {
  return call<std::string>(Session, kUserCustomer, "addApiAuthenticationKey", {}, Options);
}

// Virtual_Guest

Result<dt::Virtual_Guest> Virtual_Guest::GetObject() const {
  return call<dt::Virtual_Guest>(Session, kVirtualGuest, "getObject", {}, Options);
}
Result<dt::Container_Virtual_Guest_Configuration> Virtual_Guest::GetCreateObjectOptions() const {
  return call<dt::Container_Virtual_Guest_Configuration>(Session, kVirtualGuest, "getCreateObjectOptions", {}, Options);
}
Result<dt::Container_Product_Order> Virtual_Guest::GenerateOrderTemplate(
    const dt::Virtual_Guest& templateObject) const {
  return call<dt::Container_Product_Order>(Session, kVirtualGuest, "generateOrderTemplate", {Param(templateObject)},
                                           Options);
}
Result<dt::Virtual_Guest> Virtual_Guest::CreateObject(const dt::Virtual_Guest& templateObject) const {
  return call<dt::Virtual_Guest>(Session, kVirtualGuest, "createObject", {Param(templateObject)}, Options);
}
Result<bool> Virtual_Guest::SetTags(std::optional<std::string> tags) const {
  return call<bool>(Session, kVirtualGuest, "setTags", {Param(tags)}, Options);
}
Result<bool> Virtual_Guest::SetUserMetadata(const std::vector<std::string>& metadata) const {
  return call<bool>(Session, kVirtualGuest, "setUserMetadata", {Param(metadata)}, Options);
}
Result<bool> Virtual_Guest::EditObject(const dt::Virtual_Guest& templateObject) const {
  return call<bool>(Session, kVirtualGuest, "editObject", {Param(templateObject)}, Options);
}
Result<bool> Virtual_Guest::SetPublicNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const {
  return call<bool>(Session, kVirtualGuest, "setPublicNetworkInterfaceSpeed", {Param(newSpeed)}, Options);
}
Result<bool> Virtual_Guest::SetPrivateNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const {
  return call<bool>(Session, kVirtualGuest, "setPrivateNetworkInterfaceSpeed", {Param(newSpeed)}, Options);
}
Result<dt::Provisioning_Version1_Transaction> Virtual_Guest::CreateArchiveTransaction(
    std::optional<std::string> groupName, const std::vector<dt::Virtual_Guest_Block_Device>& blockDevices,
    std::optional<std::string> note) const {
  return call<dt::Provisioning_Version1_Transaction>(Session, kVirtualGuest, "createArchiveTransaction",
                                                     {Param(groupName), Param(blockDevices), Param(note)}, Options);
}
Result<std::vector<dt::Dns_Domain>> Virtual_Guest::GetReverseDomainRecords() const {
  return call<std::vector<dt::Dns_Domain>>(Session, kVirtualGuest, "getReverseDomainRecords", {}, Options);
}
Result<bool> Virtual_Guest::DeleteObject() const {
  return call<bool>(Session, kVirtualGuest, "deleteObject", {}, Options);
}
Result<bool> Virtual_Guest::Pause() const { return call<bool>(Session, kVirtualGuest, "pause", {}, Options); }
Result<bool> Virtual_Guest::Resume() const { return call<bool>(Session, kVirtualGuest, "resume", {}, Options); }
Result<bool> Virtual_Guest::PowerOn() const { return call<bool>(Session, kVirtualGuest, "powerOn", {}, Options); }
Result<bool> Virtual_Guest::PowerOff() const { return call<bool>(Session, kVirtualGuest, "powerOff", {}, Options); }
Result<bool> Virtual_Guest::PowerOffSoft() const {
  return call<bool>(Session, kVirtualGuest, "powerOffSoft", {}, Options);
}
Result<bool> Virtual_Guest::RebootDefault() const {
  return call<bool>(Session, kVirtualGuest, "rebootDefault", {}, Options);
}
Result<bool> Virtual_Guest::RebootSoft() const { return call<bool>(Session, kVirtualGuest, "rebootSoft", {}, Options); }
Result<bool> Virtual_Guest::RebootHard() const { return call<bool>(Session, kVirtualGuest, "rebootHard", {}, Options); }
Result<bool> Virtual_Guest::ExecuteRescueLayer() const {
  return call<bool>(Session, kVirtualGuest, "executeRescueLayer", {}, Options);
}
Result<std::string> Virtual_Guest::ReloadOperatingSystem(
    std::optional<std::string> token, const dt::Container_Hardware_Server_Configuration& config) const {
  return call<std::string>(Session, kVirtualGuest, "reloadOperatingSystem", {Param(token), Param(config)}, Options);
}

// Virtual_Guest_Block_Device_Template_Group

Result<dt::Virtual_Guest_Block_Device_Template_Group> Virtual_Guest_Block_Device_Template_Group::GetObject() const {
  return call<dt::Virtual_Guest_Block_Device_Template_Group>(Session, kTemplateGroup, "getObject", {}, Options);
}
Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>
Virtual_Guest_Block_Device_Template_Group::GetPublicImages() const {
  return call<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>>(Session, kTemplateGroup, "getPublicImages",
                                                                          {}, Options);
}

}  // namespace api::services
