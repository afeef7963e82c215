// Typed bindings of the API methods the commands call. A service record holds
// the shared session and its own options; the builders return narrowed copies:
//   api::services::Virtual_Guest{&session}.Id(5).Mask("id,hostname").GetObject()
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/complex_type.h"
#include "api/datatypes/each.h"
#include "api/datatypes/records.h"
#include "api/nb/options.h"
#include "api/session/session.h"
#include "sdk/errors/errors.h"

namespace api::services {

// Holds either the value or the error of a call. Methods that hand their elements to a callback
// return a bare Status instead.
template <class T>
using Result = sdk::errors::Result<T>;
namespace dt = datatypes;

// "id" and "datacenter.name" stay as they are; "id,hostname" and
// "prices[id]" become "mask[...]"; a "mask[...]" text is kept.
std::string NormalizeMask(std::string_view mask);

// The members every service record shares: the API's name of the service
// ("Nimbrel_" and the record's), the session, the options and their builders.
#define NB_SERVICE_OPTIONS(Name)                                 \
  static constexpr std::string_view kService = "Nimbrel_" #Name; \
  session::Session* Session = nullptr;                           \
  nb::Options Options = {};                                      \
  Name Id(std::int64_t id) const {                               \
    Name copy = *this;                                           \
    copy.Options.Id = id;                                        \
    return copy;                                                 \
  }                                                              \
  Name Mask(std::string_view mask) const {                       \
    Name copy = *this;                                           \
    copy.Options.Mask = NormalizeMask(mask);                     \
    return copy;                                                 \
  }                                                              \
  Name Filter(std::string filter) const {                        \
    Name copy = *this;                                           \
    copy.Options.Filter = std::move(filter);                     \
    return copy;                                                 \
  }                                                              \
  Name Limit(std::int64_t limit) const {                         \
    Name copy = *this;                                           \
    copy.Options.Limit = limit;                                  \
    return copy;                                                 \
  }                                                              \
  Name Offset(std::int64_t offset) const {                       \
    Name copy = *this;                                           \
    copy.Options.Offset = offset;                                \
    return copy;                                                 \
  }

// Service records are aggregates: Session is the first data member, so Account{&session} sets it
// and leaves the options empty. Adding a constructor or a private data member would break that
// form. The session is only pointed to, so it must outlive the record and its copies.
struct Account {
  // Expands to kService "Nimbrel_Account", the two data members and the builders. Each builder
  // changes one option in a copy, so Id(5).Limit(10) and Limit(10).Id(5) give the same record, and
  // the one they started from is unchanged. Setting an option twice keeps the last value.
  NB_SERVICE_OPTIONS(Account)
  Result<dt::User_Customer> GetCurrentUser() const;
  Result<std::vector<dt::Dns_Domain>> GetDomains() const;
  // The servers one at a time, as they arrive: a long listing is never held whole.
  sdk::errors::Status GetVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const;
  // Takes the same callback type as GetVirtualGuests, so one handler can serve all three listings.
  sdk::errors::Status GetHourlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const;
  sdk::errors::Status GetMonthlyVirtualGuests(const dt::Each<dt::Virtual_Guest>& each) const;
  // Returned as a whole vector, so Limit and Offset are the means of asking for less at a time.
  Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>> GetPrivateBlockDeviceTemplateGroups() const;
};

// Shares its name with a record in datatypes. Inside this namespace the bare name means the
// service, so the dt:: prefix on answer and template types can't be dropped.
struct Dns_Domain {
  NB_SERVICE_OPTIONS(Dns_Domain)
  Result<dt::Dns_Domain_ResourceRecord_AType> CreateARecord(std::optional<std::string> host,
                                                            std::optional<std::string> data,
                                                            std::optional<std::int64_t> ttl) const;
  Result<dt::Dns_Domain_ResourceRecord_AaaaType> CreateAaaaRecord(std::optional<std::string> host,
                                                                  std::optional<std::string> data,
                                                                  std::optional<std::int64_t> ttl) const;
  // Unlike the two calls above, both texts describe a reverse entry: the address and the name it
  // points to.
  Result<dt::Dns_Domain_ResourceRecord> CreatePtrRecord(std::optional<std::string> ipAddress,
                                                        std::optional<std::string> ptrRecord,
                                                        std::optional<std::int64_t> ttl) const;
  // A Filter set on the service narrows this listing; it takes the JSON text that
  // api::filter::Build produces.
  Result<std::vector<dt::Dns_Domain_ResourceRecord>> GetResourceRecords() const;
};

// Addresses a single record by its own Id, whereas the listing in Dns_Domain is addressed by the
// domain's.
struct Dns_Domain_ResourceRecord {
  NB_SERVICE_OPTIONS(Dns_Domain_ResourceRecord)
  Result<bool> EditObject(const dt::Dns_Domain_ResourceRecord& templateObject) const;
};

// The public template accepts different order containers and reduces them to a Param for the
// private method. That private member is a function, so the struct is still an aggregate and
// Product_Order{&session} works.
struct Product_Order {
  NB_SERVICE_OPTIONS(Product_Order)
  // orderData: a pointer to an order container (Container_Product_Order and
  // its derived types); its complexType is stamped before sending.
  template <class Container>
  Result<dt::Container_Product_Order_Receipt> PlaceOrder(Container&& orderData, std::optional<bool> saveAsQuote) const {
    // The reference has to be stripped first: for a named pointer variable Container is deduced as
    // a reference to a pointer, which is_pointer_v alone would reject.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Container>>) {
      // Runs before the Param is built, so that what is sent already carries the type. The stamp
      // goes into the caller's own object, which stays changed afterwards. If it fails, nothing is
      // sent.
      NB_TRY(dt::SetComplexType(orderData));
      // The container itself is wrapped, not the pointer.
      return placeOrder(session::Param(*orderData), saveAsQuote);
    } else {
      // A non-pointer argument still compiles but is refused at run time: SetComplexType is called
      // for its error, which becomes the answer, and no request is made.
      return sdk::errors::Fail(dt::SetComplexType(orderData).error());
    }
  }

 private:
  // Differs from the public method only in the case of its first letter. It expects an order that
  // is already stamped, which is why callers can't reach it directly.
  Result<dt::Container_Product_Order_Receipt> placeOrder(session::Param orderData,
                                                         std::optional<bool> saveAsQuote) const;
};

// Both listings come back whole; GetItems is read for the package given by Id.
struct Product_Package {
  NB_SERVICE_OPTIONS(Product_Package)
  Result<std::vector<dt::Product_Package>> GetAllObjects() const;
  Result<std::vector<dt::Product_Item>> GetItems() const;
};

// Covers both ways to log in: a portal token obtained with name and password, and the API keys of
// a user.
struct User_Customer {
  NB_SERVICE_OPTIONS(User_Customer)
  Result<dt::Container_User_Customer_Portal_Token> GetPortalLoginToken(
      std::optional<std::string> username, std::optional<std::string> password,
      std::optional<std::int64_t> securityQuestionId, std::optional<std::string> securityQuestionAnswer) const;
  // Returns full key records, whose content can be narrowed with Mask.
  Result<std::vector<dt::User_Customer_ApiAuthentication>> GetApiAuthenticationKeys() const;
  Result<std::string> AddApiAuthenticationKey() const;
};

// The templates passed in are the same dt::Virtual_Guest record that GetObject returns. They are
// taken by const reference, so the caller's copy is not altered.
struct Virtual_Guest {
  NB_SERVICE_OPTIONS(Virtual_Guest)
  Result<dt::Virtual_Guest> GetObject() const;
  Result<dt::Container_Virtual_Guest_Configuration> GetCreateObjectOptions() const;
  Result<dt::Container_Product_Order> GenerateOrderTemplate(const dt::Virtual_Guest& templateObject) const;
  // The answer is a guest record of its own; templateObject is not filled in with what the API
  // assigned, so take the new guest's data from the result.
  Result<dt::Virtual_Guest> CreateObject(const dt::Virtual_Guest& templateObject) const;
  // Tags go as one string, while SetUserMetadata below takes a vector.
  Result<bool> SetTags(std::optional<std::string> tags) const;
  Result<bool> SetUserMetadata(const std::vector<std::string>& metadata) const;
  Result<bool> EditObject(const dt::Virtual_Guest& templateObject) const;
  Result<bool> SetPublicNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const;
  Result<bool> SetPrivateNetworkInterfaceSpeed(std::optional<std::int64_t> newSpeed) const;
  Result<dt::Provisioning_Version1_Transaction> CreateArchiveTransaction(
      std::optional<std::string> groupName, const std::vector<dt::Virtual_Guest_Block_Device>& blockDevices,
      std::optional<std::string> note) const;
  Result<std::vector<dt::Dns_Domain>> GetReverseDomainRecords() const;
  // Check for an error before reading the bool: false is an answer from the API, not a failed
  // call.
  Result<bool> DeleteObject() const;
  Result<bool> Pause() const;
  Result<bool> Resume() const;
  Result<bool> PowerOn() const;
  Result<bool> PowerOff() const;
  Result<bool> PowerOffSoft() const;
  Result<bool> RebootDefault() const;
  Result<bool> RebootSoft() const;
  Result<bool> RebootHard() const;
  Result<bool> ExecuteRescueLayer() const;
  // Over REST the answer is the raw JSON text (a started reload is "\"1\"").
  Result<std::string> ReloadOperatingSystem(std::optional<std::string> token,
                                            const dt::Container_Hardware_Server_Configuration& config) const;
};

// GetObject reads the one image chosen with Id, while GetPublicImages returns a list and takes no
// arguments, so Mask, Filter and paging are its only controls.
struct Virtual_Guest_Block_Device_Template_Group {
  NB_SERVICE_OPTIONS(Virtual_Guest_Block_Device_Template_Group)
  Result<dt::Virtual_Guest_Block_Device_Template_Group> GetObject() const;
  Result<std::vector<dt::Virtual_Guest_Block_Device_Template_Group>> GetPublicImages() const;
};

#undef NB_SERVICE_OPTIONS

}  // namespace api::services
