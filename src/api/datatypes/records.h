// The API's records as this system reads and fills them. Every field is
// optional, so that a member the object mask did not ask for stays apart from
// zero, false or the empty text. Own fields follow the byte order of their
// wire names; a derived type carries its base's fields first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/datatypes/record.h"
#include "api/datatypes/time.h"

namespace api::datatypes {

// The smallest shape of a record: a name and one field. kName and Fields() are what the Record
// concept asks for; with no Base alias, BaseOf gives Entity and AllFields holds just "name".
struct Virtual_Guest_Status {
  static constexpr std::string_view kName = "Virtual_Guest_Status";

  std::optional<std::string> Name;

  // The member's address can be taken here because a member function's body is compiled with the
  // class complete. No object is needed, since the tuple holds pointers to members, not values.
  static constexpr auto Fields() { return std::tuple{F("name", &Virtual_Guest_Status::Name)}; }
};

// Has the same member as Virtual_Guest_Status but is a type of its own: the equality template
// takes two records of one type, so the two cannot be compared or assigned to each other.
struct Virtual_Guest_Power_State {
  static constexpr std::string_view kName = "Virtual_Guest_Power_State";

  std::optional<std::string> Name;

  static constexpr auto Fields() { return std::tuple{F("name", &Virtual_Guest_Power_State::Name)}; }
};

struct Provisioning_Version1_Transaction_Status {
  static constexpr std::string_view kName = "Provisioning_Version1_Transaction_Status";

  std::optional<std::string> Name;

  static constexpr auto Fields() { return std::tuple{F("name", &Provisioning_Version1_Transaction_Status::Name)}; }
};

// Virtual_Guest holds this type twice, as ActiveTransaction and LastOperatingSystemReload. Each
// box owns its own object, so changing one leaves the other alone.
struct Provisioning_Version1_Transaction {
  static constexpr std::string_view kName = "Provisioning_Version1_Transaction";

  std::optional<Time> CreateDate;
  std::optional<std::int64_t> GuestId;
  std::optional<std::int64_t> Id;
  // Null while absent, so test it before using * or ->. Copying the transaction copies the status
  // too, since Boxed clones what it owns.
  Boxed<datatypes::Provisioning_Version1_Transaction_Status> TransactionStatus;

  static constexpr auto Fields() {
    return std::tuple{F("createDate", &Provisioning_Version1_Transaction::CreateDate),
                      F("guestId", &Provisioning_Version1_Transaction::GuestId),
                      F("id", &Provisioning_Version1_Transaction::Id),
                      F("transactionStatus", &Provisioning_Version1_Transaction::TransactionStatus)};
  }
};

// With two fields ClearMissing works on the mask 0b11: a text that held just "id" gives found =
// 0b01, which leaves 0b10, so Name is reset and the other field keeps what was read.
struct Location {
  static constexpr std::string_view kName = "Location";

  std::optional<std::int64_t> Id;
  std::optional<std::string> Name;

  static constexpr auto Fields() { return std::tuple{F("id", &Location::Id), F("name", &Location::Name)}; }
};

struct Software_Description {
  static constexpr std::string_view kName = "Software_Description";

  std::optional<std::string> Name;
  std::optional<std::string> Version;

  static constexpr auto Fields() {
    return std::tuple{F("name", &Software_Description::Name), F("version", &Software_Description::Version)};
  }
};

struct Software_License {
  static constexpr std::string_view kName = "Software_License";

  // Going from a guest to this description passes three boxes in turn, OperatingSystem,
  // SoftwareLicense and this one, and each may be null by itself.
  Boxed<datatypes::Software_Description> SoftwareDescription;

  static constexpr auto Fields() {
    return std::tuple{F("softwareDescription", &Software_License::SoftwareDescription)};
  }
};

// Element of the Passwords list. The two texts can be absent independently, so check both before
// using them as a pair.
struct Software_Component_Password {
  static constexpr std::string_view kName = "Software_Component_Password";

  std::optional<std::string> Password;
  std::optional<std::string> Username;

  static constexpr auto Fields() {
    return std::tuple{F("password", &Software_Component_Password::Password),
                      F("username", &Software_Component_Password::Username)};
  }
};

// Fields() must exist even with nothing to list: without it the type would not satisfy Record, and
// AllFields of the derived type could not pass through it.
struct Software_Component {
  static constexpr std::string_view kName = "Software_Component";
  static constexpr auto Fields() { return std::tuple<>{}; }
};

// Deriving in C++ is not enough for the field lists: BaseOf reads the alias Base and would
// otherwise fall back to Entity. The base adds nothing here, so "passwords" is at position 0 and
// "softwareLicense" at 1.
struct Software_Component_OperatingSystem : Software_Component {
  static constexpr std::string_view kName = "Software_Component_OperatingSystem";
  using Base = Software_Component;

  // A list has three states: absent, present but empty, and filled. An absent list does not equal
  // an empty one, so assigning an empty vector is not the same as leaving it unset.
  std::optional<std::vector<datatypes::Software_Component_Password>> Passwords;
  Boxed<datatypes::Software_License> SoftwareLicense;

  static constexpr auto Fields() {
    return std::tuple{F("passwords", &Software_Component_OperatingSystem::Passwords),
                      F("softwareLicense", &Software_Component_OperatingSystem::SoftwareLicense)};
  }
};

struct Network_Subnet_IpAddress {
  static constexpr std::string_view kName = "Network_Subnet_IpAddress";

  std::optional<std::string> IpAddress;

  static constexpr auto Fields() { return std::tuple{F("ipAddress", &Network_Subnet_IpAddress::IpAddress)}; }
};

// Held boxed by Virtual_Guest_Network_Component but by value in Virtual_Guest's NetworkVlans, so a
// field added here makes each element of that list larger.
struct Network_Vlan {
  static constexpr std::string_view kName = "Network_Vlan";

  std::optional<std::int64_t> Id;
  std::optional<std::string> NetworkSpace;
  std::optional<std::int64_t> VlanNumber;

  static constexpr auto Fields() {
    return std::tuple{F("id", &Network_Vlan::Id), F("networkSpace", &Network_Vlan::NetworkSpace),
                      F("vlanNumber", &Network_Vlan::VlanNumber)};
  }
};

// Virtual_Guest uses this type for its list of components and for two single ones, primary and
// primary backend. Those are separate objects, not pointers into the list.
struct Virtual_Guest_Network_Component {
  static constexpr std::string_view kName = "Virtual_Guest_Network_Component";

  std::optional<std::int64_t> Id;
  std::optional<std::int64_t> MaxSpeed;
  Boxed<datatypes::Network_Vlan> NetworkVlan;
  std::optional<std::string> PrimaryIpAddress;
  // A record with its own optional text, unlike the plain text above: reading the address takes a
  // test of the box and then a test of IpAddress inside it.
  Boxed<datatypes::Network_Subnet_IpAddress> PrimaryVersion6IpAddressRecord;

  // "primaryIpAddress" and "primaryVersion6IpAddressRecord" part at the eighth byte, where 'I'
  // (0x49) sorts before 'V' (0x56).
  static constexpr auto Fields() {
    return std::tuple{
        F("id", &Virtual_Guest_Network_Component::Id), F("maxSpeed", &Virtual_Guest_Network_Component::MaxSpeed),
        F("networkVlan", &Virtual_Guest_Network_Component::NetworkVlan),
        F("primaryIpAddress", &Virtual_Guest_Network_Component::PrimaryIpAddress),
        F("primaryVersion6IpAddressRecord", &Virtual_Guest_Network_Component::PrimaryVersion6IpAddressRecord)};
  }
};

// Element of Virtual_Guest's UserData. The text sits one level down, so an element may exist while
// its Value is absent.
struct Virtual_Guest_Attribute {
  static constexpr std::string_view kName = "Virtual_Guest_Attribute";

  std::optional<std::string> Value;

  static constexpr auto Fields() { return std::tuple{F("value", &Virtual_Guest_Attribute::Value)}; }
};

struct Security_Ssh_Key {
  static constexpr std::string_view kName = "Security_Ssh_Key";

  std::optional<std::int64_t> Id;

  static constexpr auto Fields() { return std::tuple{F("id", &Security_Ssh_Key::Id)}; }
};

struct Virtual_Disk_Image {
  static constexpr std::string_view kName = "Virtual_Disk_Image";

  // A whole number here, while Product_Item's Capacity is a Float64, so comparing the two mixes
  // integer and floating point.
  std::optional<std::int64_t> Capacity;

  static constexpr auto Fields() { return std::tuple{F("capacity", &Virtual_Disk_Image::Capacity)}; }
};

struct Virtual_Guest_Block_Device {
  static constexpr std::string_view kName = "Virtual_Guest_Block_Device";

  // An integer, not a bool. Testing the optional only tells whether a value is present, so a
  // present 0 still tests true; compare the contained value to read the flag.
  std::optional<std::int64_t> BootableFlag;
  std::optional<std::string> Device;
  Boxed<datatypes::Virtual_Disk_Image> DiskImage;
  std::optional<std::string> MountType;

  static constexpr auto Fields() {
    return std::tuple{
        F("bootableFlag", &Virtual_Guest_Block_Device::BootableFlag), F("device", &Virtual_Guest_Block_Device::Device),
        F("diskImage", &Virtual_Guest_Block_Device::DiskImage), F("mountType", &Virtual_Guest_Block_Device::MountType)};
  }
};

struct Virtual_Disk_Image_Type {
  static constexpr std::string_view kName = "Virtual_Disk_Image_Type";

  std::optional<std::string> Name;

  static constexpr auto Fields() { return std::tuple{F("name", &Virtual_Disk_Image_Type::Name)}; }
};

struct Virtual_Guest_Block_Device_Template_Group {
  static constexpr std::string_view kName = "Virtual_Guest_Block_Device_Template_Group";

  std::optional<std::int64_t> AccountId;
  std::optional<std::string> GlobalIdentifier;
  std::optional<std::int64_t> Id;
  Boxed<datatypes::Virtual_Disk_Image_Type> ImageType;
  std::optional<std::string> Name;

  // FieldTable, kField and the bits of ClearMissing all take their positions from this list at
  // compile time. Adding a field in the middle moves the later positions everywhere at once, so no
  // index should be written down by hand.
  static constexpr auto Fields() {
    return std::tuple{F("accountId", &Virtual_Guest_Block_Device_Template_Group::AccountId),
                      F("globalIdentifier", &Virtual_Guest_Block_Device_Template_Group::GlobalIdentifier),
                      F("id", &Virtual_Guest_Block_Device_Template_Group::Id),
                      F("imageType", &Virtual_Guest_Block_Device_Template_Group::ImageType),
                      F("name", &Virtual_Guest_Block_Device_Template_Group::Name)};
  }
};

struct User_Customer {
  static constexpr std::string_view kName = "User_Customer";

  std::optional<std::int64_t> Id;
  std::optional<std::string> Username;

  static constexpr auto Fields() {
    return std::tuple{F("id", &User_Customer::Id), F("username", &User_Customer::Username)};
  }
};

// Middle of a chain: Billing_Item_Virtual_Guest holds OrderItem, which holds Order, which holds
// UserRecord. Each step is its own allocation and may be the one that is missing.
struct Billing_Order {
  static constexpr std::string_view kName = "Billing_Order";

  Boxed<datatypes::User_Customer> UserRecord;

  static constexpr auto Fields() { return std::tuple{F("userRecord", &Billing_Order::UserRecord)}; }
};

struct Billing_Order_Item {
  static constexpr std::string_view kName = "Billing_Order_Item";

  Boxed<datatypes::Billing_Order> Order;

  static constexpr auto Fields() { return std::tuple{F("order", &Billing_Order_Item::Order)}; }
};

struct Billing_Item {
  static constexpr std::string_view kName = "Billing_Item";

  // Equality compares the doubles exactly, with no tolerance; a NaN here makes the record unequal
  // even to its own copy.
  std::optional<Float64> NextInvoiceTotalRecurringAmount;

  static constexpr auto Fields() {
    return std::tuple{F("nextInvoiceTotalRecurringAmount", &Billing_Item::NextInvoiceTotalRecurringAmount)};
  }
};

// AllFields gives four entries, the base's first: nextInvoiceTotalRecurringAmount at 0, children
// at 1, orderItem at 2, recurringFee at 3. The joined list is therefore not in byte order, and a
// search over it must not assume that it is.
struct Billing_Item_Virtual_Guest : Billing_Item {
  static constexpr std::string_view kName = "Billing_Item_Virtual_Guest";
  using Base = Billing_Item;

  // The elements are of the base type, so a child has just the one field of Billing_Item. A
  // derived item put into this list is sliced down to that.
  std::optional<std::vector<datatypes::Billing_Item>> Children;
  Boxed<datatypes::Billing_Order_Item> OrderItem;
  std::optional<Float64> RecurringFee;

  static constexpr auto Fields() {
    return std::tuple{F("children", &Billing_Item_Virtual_Guest::Children),
                      F("orderItem", &Billing_Item_Virtual_Guest::OrderItem),
                      F("recurringFee", &Billing_Item_Virtual_Guest::RecurringFee)};
  }
};

struct Tag {
  static constexpr std::string_view kName = "Tag";

  std::optional<std::string> Name;

  static constexpr auto Fields() { return std::tuple{F("name", &Tag::Name)}; }
};

struct Tag_Reference {
  static constexpr std::string_view kName = "Tag_Reference";

  // The namespace prefix is needed: the member has the same name as the type and hides it inside
  // this struct, so the type has to be named from outside.
  Boxed<datatypes::Tag> Tag;

  static constexpr auto Fields() { return std::tuple{F("tag", &Tag_Reference::Tag)}; }
};

// Has 37 fields, so ClearMissing starts from the mask (1 << 37) - 1. It keeps one bit per field in
// a 64-bit word and refuses to compile beyond that, which leaves room for 27 more, counting those
// of any type derived from this one.
struct Virtual_Guest {
  static constexpr std::string_view kName = "Virtual_Guest";

  std::optional<std::int64_t> AccountId;
  Boxed<datatypes::Provisioning_Version1_Transaction> ActiveTransaction;
  Boxed<datatypes::Billing_Item_Virtual_Guest> BillingItem;
  Boxed<datatypes::Virtual_Guest_Block_Device_Template_Group> BlockDeviceTemplateGroup;
  // The devices lie side by side in one allocation, but each DiskImage that is present adds an
  // allocation of its own.
  std::optional<std::vector<datatypes::Virtual_Guest_Block_Device>> BlockDevices;
  std::optional<Time> CreateDate;
  Boxed<datatypes::Location> Datacenter;
  // Can be absent, false or true. A bare test of the optional asks about presence, so a present
  // false passes it; the same holds for the other optional<bool> members below.
  std::optional<bool> DedicatedAccountHostOnlyFlag;
  std::optional<std::string> Domain;
  std::optional<std::string> FullyQualifiedDomainName;
  std::optional<std::string> GlobalIdentifier;
  std::optional<std::string> Hostname;
  std::optional<bool> HourlyBillingFlag;
  std::optional<std::int64_t> Id;
  Boxed<datatypes::Provisioning_Version1_Transaction> LastOperatingSystemReload;
  std::optional<bool> LocalDiskFlag;
  std::optional<std::int64_t> MaxCpu;
  std::optional<std::int64_t> MaxMemory;
  std::optional<Time> ModifyDate;
  std::optional<std::vector<datatypes::Virtual_Guest_Network_Component>> NetworkComponents;
  std::optional<std::vector<datatypes::Network_Vlan>> NetworkVlans;
  std::optional<std::string> Notes;
  Boxed<datatypes::Software_Component_OperatingSystem> OperatingSystem;
  std::optional<std::string> OperatingSystemReferenceCode;
  // First of the eight names starting with 'p', at positions 24 to 31. byFirstByte gives
  // start['p'] = 24 and start['q'] = 32, so a lookup by first byte has eight candidates to compare
  // instead of 37.
  std::optional<std::string> PostInstallScriptUri;
  Boxed<datatypes::Virtual_Guest_Power_State> PowerState;
  std::optional<std::string> PrimaryBackendIpAddress;
  // Has the same type as PrimaryNetworkComponent, so binding either member to the other's wire
  // name would still compile. The pairs in Fields() are all that keeps them apart.
  Boxed<datatypes::Virtual_Guest_Network_Component> PrimaryBackendNetworkComponent;
  std::optional<std::string> PrimaryIpAddress;
  Boxed<datatypes::Virtual_Guest_Network_Component> PrimaryNetworkComponent;
  std::optional<bool> PrivateNetworkOnlyFlag;
  std::optional<Time> ProvisionDate;
  std::optional<std::vector<datatypes::Security_Ssh_Key>> SshKeys;
  std::optional<std::int64_t> StartCpus;
  Boxed<datatypes::Virtual_Guest_Status> Status;
  // A tag's text is two levels below the element: first the Tag box, which may be null, then the
  // optional Name inside it.
  std::optional<std::vector<datatypes::Tag_Reference>> TagReferences;
  std::optional<std::vector<datatypes::Virtual_Guest_Attribute>> UserData;

  // Case counts in the order: "blockDeviceTemplateGroup" comes before "blockDevices" because at
  // the twelfth byte 'T' (0x54) is less than 's' (0x73). A sort that ignores case would swap them.
  // A name that is a prefix of another goes first, as "operatingSystem" does before
  // "operatingSystemReferenceCode".
  static constexpr auto Fields() {
    return std::tuple{F("accountId", &Virtual_Guest::AccountId),
                      F("activeTransaction", &Virtual_Guest::ActiveTransaction),
                      F("billingItem", &Virtual_Guest::BillingItem),
                      F("blockDeviceTemplateGroup", &Virtual_Guest::BlockDeviceTemplateGroup),
                      F("blockDevices", &Virtual_Guest::BlockDevices),
                      F("createDate", &Virtual_Guest::CreateDate),
                      F("datacenter", &Virtual_Guest::Datacenter),
                      F("dedicatedAccountHostOnlyFlag", &Virtual_Guest::DedicatedAccountHostOnlyFlag),
                      F("domain", &Virtual_Guest::Domain),
                      F("fullyQualifiedDomainName", &Virtual_Guest::FullyQualifiedDomainName),
                      F("globalIdentifier", &Virtual_Guest::GlobalIdentifier),
                      F("hostname", &Virtual_Guest::Hostname),
                      F("hourlyBillingFlag", &Virtual_Guest::HourlyBillingFlag),
                      F("id", &Virtual_Guest::Id),
                      F("lastOperatingSystemReload", &Virtual_Guest::LastOperatingSystemReload),
                      F("localDiskFlag", &Virtual_Guest::LocalDiskFlag),
                      F("maxCpu", &Virtual_Guest::MaxCpu),
                      F("maxMemory", &Virtual_Guest::MaxMemory),
                      F("modifyDate", &Virtual_Guest::ModifyDate),
                      F("networkComponents", &Virtual_Guest::NetworkComponents),
                      F("networkVlans", &Virtual_Guest::NetworkVlans),
                      F("notes", &Virtual_Guest::Notes),
                      F("operatingSystem", &Virtual_Guest::OperatingSystem),
                      F("operatingSystemReferenceCode", &Virtual_Guest::OperatingSystemReferenceCode),
                      F("postInstallScriptUri", &Virtual_Guest::PostInstallScriptUri),
                      F("powerState", &Virtual_Guest::PowerState),
                      F("primaryBackendIpAddress", &Virtual_Guest::PrimaryBackendIpAddress),
                      F("primaryBackendNetworkComponent", &Virtual_Guest::PrimaryBackendNetworkComponent),
                      F("primaryIpAddress", &Virtual_Guest::PrimaryIpAddress),
                      F("primaryNetworkComponent", &Virtual_Guest::PrimaryNetworkComponent),
                      F("privateNetworkOnlyFlag", &Virtual_Guest::PrivateNetworkOnlyFlag),
                      F("provisionDate", &Virtual_Guest::ProvisionDate),
                      F("sshKeys", &Virtual_Guest::SshKeys),
                      F("startCpus", &Virtual_Guest::StartCpus),
                      F("status", &Virtual_Guest::Status),
                      F("tagReferences", &Virtual_Guest::TagReferences),
                      F("userData", &Virtual_Guest::UserData)};
  }
};

struct Product_Item_Category {
  static constexpr std::string_view kName = "Product_Item_Category";

  std::optional<std::string> CategoryCode;

  static constexpr auto Fields() { return std::tuple{F("categoryCode", &Product_Item_Category::CategoryCode)}; }
};

// Configuration options, orders and product items each own their prices, so taking a price from an
// item into an order copies it with its categories unless it is moved.
struct Product_Item_Price {
  static constexpr std::string_view kName = "Product_Item_Price";

  std::optional<std::vector<datatypes::Product_Item_Category>> Categories;
  std::optional<std::int64_t> Id;
  std::optional<std::int64_t> LocationGroupId;

  static constexpr auto Fields() {
    return std::tuple{F("categories", &Product_Item_Price::Categories), F("id", &Product_Item_Price::Id),
                      F("locationGroupId", &Product_Item_Price::LocationGroupId)};
  }
};

// With both parts absent an option costs two pointers. Holding the guest by value would put its 37
// members into each option of each list.
struct Container_Virtual_Guest_Configuration_Option {
  static constexpr std::string_view kName = "Container_Virtual_Guest_Configuration_Option";

  Boxed<datatypes::Product_Item_Price> ItemPrice;
  // Equality looks through the box: two templates are equal when the fields of the guests are,
  // wherever these were allocated, or when both are absent.
  Boxed<datatypes::Virtual_Guest> Template;

  static constexpr auto Fields() {
    return std::tuple{F("itemPrice", &Container_Virtual_Guest_Configuration_Option::ItemPrice),
                      F("template", &Container_Virtual_Guest_Configuration_Option::Template)};
  }
};

// The six lists share one element type, so an option does not tell which list it came from, and
// the compiler cannot notice two members exchanged in Fields(). Check each wire name against its
// member when editing.
struct Container_Virtual_Guest_Configuration {
  static constexpr std::string_view kName = "Container_Virtual_Guest_Configuration";

  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> BlockDevices;
  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> Datacenters;
  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> Memory;
  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> NetworkComponents;
  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> OperatingSystems;
  std::optional<std::vector<datatypes::Container_Virtual_Guest_Configuration_Option>> Processors;

  static constexpr auto Fields() {
    return std::tuple{F("blockDevices", &Container_Virtual_Guest_Configuration::BlockDevices),
                      F("datacenters", &Container_Virtual_Guest_Configuration::Datacenters),
                      F("memory", &Container_Virtual_Guest_Configuration::Memory),
                      F("networkComponents", &Container_Virtual_Guest_Configuration::NetworkComponents),
                      F("operatingSystems", &Container_Virtual_Guest_Configuration::OperatingSystems),
                      F("processors", &Container_Virtual_Guest_Configuration::Processors)};
  }
};

// Element of an order's Properties. The list is a plain vector, so two properties with the same
// name both stay, in the order they were added.
struct Container_Product_Order_Property {
  static constexpr std::string_view kName = "Container_Product_Order_Property";

  std::optional<std::string> Name;
  std::optional<std::string> Value;

  static constexpr auto Fields() {
    return std::tuple{F("name", &Container_Product_Order_Property::Name),
                      F("value", &Container_Product_Order_Property::Value)};
  }
};

// Head of a chain of four order types. Its five fields take positions 0 to 4 in each of them,
// since AllFields puts the bases first.
struct Container_Product_Order {
  static constexpr std::string_view kName = "Container_Product_Order";

  // An ordinary text field, not tied to kName: a newly made order, of a derived type too, leaves
  // it absent until someone fills it.
  std::optional<std::string> ComplexType;
  std::optional<std::int64_t> PackageId;
  std::optional<std::vector<datatypes::Product_Item_Price>> Prices;
  std::optional<std::vector<datatypes::Container_Product_Order_Property>> Properties;
  // Guests are held by value, so each takes the full size of Virtual_Guest even when few of its
  // fields are set, and copying the order copies them all.
  std::optional<std::vector<datatypes::Virtual_Guest>> VirtualGuests;

  static constexpr auto Fields() {
    return std::tuple{
        F("complexType", &Container_Product_Order::ComplexType), F("packageId", &Container_Product_Order::PackageId),
        F("prices", &Container_Product_Order::Prices), F("properties", &Container_Product_Order::Properties),
        F("virtualGuests", &Container_Product_Order::VirtualGuests)};
  }
};

struct Container_Product_Order_Hardware_Server : Container_Product_Order {
  // Restated in each derived type, because lookup would otherwise find the inherited kName and the
  // record would go by its base's name.
  static constexpr std::string_view kName = "Container_Product_Order_Hardware_Server";
  using Base = Container_Product_Order;
  // Empty but needed: without it R::Fields() would find the base's by inheritance, and AllFields
  // would list the five order fields twice, ten in all.
  static constexpr auto Fields() { return std::tuple<>{}; }
};

// Six fields in all, with "bootableDiskId" at position 5, after the base's "virtualGuests". The
// first five entries point to members of Container_Product_Order; they work on this type because a
// pointer to a base's member applies to a derived object.
struct Container_Product_Order_Virtual_Guest : Container_Product_Order_Hardware_Server {
  static constexpr std::string_view kName = "Container_Product_Order_Virtual_Guest";
  using Base = Container_Product_Order_Hardware_Server;

  std::optional<std::int64_t> BootableDiskId;

  static constexpr auto Fields() {
    return std::tuple{F("bootableDiskId", &Container_Product_Order_Virtual_Guest::BootableDiskId)};
  }
};

// Leaving out Base here would not fall back to Entity: the alias inherited from
// Container_Product_Order_Virtual_Guest would be found instead. It names
// Container_Product_Order_Hardware_Server, so "bootableDiskId" would silently drop out of the
// list.
struct Container_Product_Order_Virtual_Guest_Upgrade : Container_Product_Order_Virtual_Guest {
  static constexpr std::string_view kName = "Container_Product_Order_Virtual_Guest_Upgrade";
  using Base = Container_Product_Order_Virtual_Guest;
  static constexpr auto Fields() { return std::tuple<>{}; }
};

struct Container_Product_Order_Receipt {
  static constexpr std::string_view kName = "Container_Product_Order_Receipt";

  std::optional<std::int64_t> OrderId;

  static constexpr auto Fields() { return std::tuple{F("orderId", &Container_Product_Order_Receipt::OrderId)}; }
};

struct Product_Package_Type {
  static constexpr std::string_view kName = "Product_Package_Type";

  std::optional<std::string> KeyName;

  static constexpr auto Fields() { return std::tuple{F("keyName", &Product_Package_Type::KeyName)}; }
};

struct Product_Package {
  static constexpr std::string_view kName = "Product_Package";

  std::optional<std::string> Description;
  std::optional<std::int64_t> Id;
  // An integer like BootableFlag, so a present 0 is a value and not absence.
  std::optional<std::int64_t> IsActive;
  std::optional<std::string> Name;
  Boxed<datatypes::Product_Package_Type> Type;

  static constexpr auto Fields() {
    return std::tuple{F("description", &Product_Package::Description), F("id", &Product_Package::Id),
                      F("isActive", &Product_Package::IsActive), F("name", &Product_Package::Name),
                      F("type", &Product_Package::Type)};
  }
};

struct Product_Item {
  static constexpr std::string_view kName = "Product_Item";

  // Float64 is an alias, not a distinct type: a template that handles this field sees plain double
  // and cannot tell the two apart.
  std::optional<Float64> Capacity;
  std::optional<std::string> Description;
  std::optional<std::vector<datatypes::Product_Item_Price>> Prices;

  static constexpr auto Fields() {
    return std::tuple{F("capacity", &Product_Item::Capacity), F("description", &Product_Item::Description),
                      F("prices", &Product_Item::Prices)};
  }
};

struct Dns_Domain_ResourceRecord {
  static constexpr std::string_view kName = "Dns_Domain_ResourceRecord";

  std::optional<std::string> Data;
  std::optional<std::int64_t> DomainId;
  std::optional<std::int64_t> Expire;
  std::optional<std::string> Host;
  std::optional<std::int64_t> Id;
  std::optional<std::int64_t> Minimum;
  std::optional<std::int64_t> MxPriority;
  std::optional<std::int64_t> Refresh;
  std::optional<std::string> ResponsiblePerson;
  std::optional<std::int64_t> Retry;
  std::optional<std::int64_t> Ttl;
  std::optional<std::string> Type;

  // The three names starting with 'r' sit at positions 7 to 9, so byFirstByte gives start['r'] = 7
  // and start['s'] = 10. For 'z' both ends are 12, an empty range, and a lookup ends without
  // comparing a name.
  static constexpr auto Fields() {
    return std::tuple{F("data", &Dns_Domain_ResourceRecord::Data),
                      F("domainId", &Dns_Domain_ResourceRecord::DomainId),
                      F("expire", &Dns_Domain_ResourceRecord::Expire),
                      F("host", &Dns_Domain_ResourceRecord::Host),
                      F("id", &Dns_Domain_ResourceRecord::Id),
                      F("minimum", &Dns_Domain_ResourceRecord::Minimum),
                      F("mxPriority", &Dns_Domain_ResourceRecord::MxPriority),
                      F("refresh", &Dns_Domain_ResourceRecord::Refresh),
                      F("responsiblePerson", &Dns_Domain_ResourceRecord::ResponsiblePerson),
                      F("retry", &Dns_Domain_ResourceRecord::Retry),
                      F("ttl", &Dns_Domain_ResourceRecord::Ttl),
                      F("type", &Dns_Domain_ResourceRecord::Type)};
  }
};

// Differs from its base in kName alone. The twelve fields come through Base, and the empty
// Fields() keeps them from being counted a second time.
struct Dns_Domain_ResourceRecord_AType : Dns_Domain_ResourceRecord {
  static constexpr std::string_view kName = "Dns_Domain_ResourceRecord_AType";
  using Base = Dns_Domain_ResourceRecord;
  static constexpr auto Fields() { return std::tuple<>{}; }
};

// kName is static and chosen by the type at compile time: code that is handed this record as a
// Dns_Domain_ResourceRecord reference reads the base's name.
struct Dns_Domain_ResourceRecord_AaaaType : Dns_Domain_ResourceRecord {
  static constexpr std::string_view kName = "Dns_Domain_ResourceRecord_AaaaType";
  using Base = Dns_Domain_ResourceRecord;
  static constexpr auto Fields() { return std::tuple<>{}; }
};

struct Dns_Domain {
  static constexpr std::string_view kName = "Dns_Domain";

  std::optional<std::int64_t> Id;
  std::optional<std::string> Name;
  // Elements are of the base type. Adding one of the derived records slices it; no field is lost,
  // as they add none, but its own type name is.
  std::optional<std::vector<datatypes::Dns_Domain_ResourceRecord>> ResourceRecords;

  static constexpr auto Fields() {
    return std::tuple{F("id", &Dns_Domain::Id), F("name", &Dns_Domain::Name),
                      F("resourceRecords", &Dns_Domain::ResourceRecords)};
  }
};

// When a token record is read again, a text with neither field gives found = 0 and ClearMissing
// resets both, so nothing of the earlier token remains; with both found it changes nothing.
struct Container_User_Customer_Portal_Token {
  static constexpr std::string_view kName = "Container_User_Customer_Portal_Token";

  std::optional<std::string> Hash;
  std::optional<std::int64_t> UserId;

  static constexpr auto Fields() {
    return std::tuple{F("hash", &Container_User_Customer_Portal_Token::Hash),
                      F("userId", &Container_User_Customer_Portal_Token::UserId)};
  }
};

struct User_Customer_ApiAuthentication {
  static constexpr std::string_view kName = "User_Customer_ApiAuthentication";

  std::optional<std::string> AuthenticationKey;

  // A wire name must not be empty, since byFirstByte reads its first byte. Here 'a' covers
  // position 0, from start 0 to 1, and the other bytes have empty ranges.
  static constexpr auto Fields() {
    return std::tuple{F("authenticationKey", &User_Customer_ApiAuthentication::AuthenticationKey)};
  }
};

struct Container_Hardware_Server_Configuration {
  static constexpr std::string_view kName = "Container_Hardware_Server_Configuration";

  std::optional<std::int64_t> AddToSparePoolAfterOsReload;
  std::optional<std::string> CustomProvisionScriptUri;
  std::optional<std::int64_t> ImageTemplateId;
  // The one list in these records whose elements are plain numbers; Virtual_Guest's SshKeys wraps
  // each in a record. Code that walks the vectors has to handle both kinds of element.
  std::optional<std::vector<std::int64_t>> SshKeyIds;

  static constexpr auto Fields() {
    return std::tuple{
        F("addToSparePoolAfterOsReload", &Container_Hardware_Server_Configuration::AddToSparePoolAfterOsReload),
        F("customProvisionScriptUri", &Container_Hardware_Server_Configuration::CustomProvisionScriptUri),
        F("imageTemplateId", &Container_Hardware_Server_Configuration::ImageTemplateId),
        F("sshKeyIds", &Container_Hardware_Server_Configuration::SshKeyIds)};
  }
};

}  // namespace api::datatypes
