// Nimbrel_Virtual_Guest: reading, ordering, editing and cancelling servers.
#include "guests.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <set>

#include "mask.h"
#include "methods.h"

namespace emulator {
namespace {

// Accepts 1 to 63 letters, digits and hyphens, with no hyphen at either end. The unsigned char
// parameter keeps std::isalnum defined for bytes above 127.
bool ValidLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::ranges::all_of(label, [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Checks the parts between dots one by one. "a..b" and "example.com." fail because they contain an
// empty label, while a single label such as "local" passes.
bool ValidDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    if (!ValidLabel(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    // At most the size of the domain, which substr still accepts; a trailing dot therefore yields
    // an empty label, not an exception.
    start = dot + 1;
  }
}

// The option of the create-options container's list `list` whose template `matches` accepts.
const json* FindOption(const json& options, const char* list, const std::function<bool(const json&)>& matches) {
  // The options are const, and indexing a const JSON object by a missing key is not allowed, so
  // presence is tested first. The first option accepted is returned as a pointer into the options.
  if (!options.contains(list)) return nullptr;
  for (const auto& o : options[list]) {
    if (o.contains("template") && matches(o["template"])) return &o;
  }
  return nullptr;
}

// A null option costs nothing, so CheckOrder can add up choices the customer did not make without
// testing each one.
double OptionFee(const json* option) {
  if (option == nullptr || !option->contains("itemPrice")) return 0;
  return (*option)["itemPrice"].value("recurringFee", 0.0);
}

// Reads a member as type T. A missing member and one of the wrong type both give nothing, so
// callers that must tell them apart have to test for presence themselves.
template <typename T>
std::optional<T> Member(const json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return std::nullopt;
  const json& v = object[name];
  if constexpr (std::is_same_v<T, bool>) {
    if (v.is_boolean()) return v.get<bool>();
    // Flags may also come as integers, where 0 is false and other values are true.
    if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.is_string() ? std::optional<T>(v.get<std::string>()) : std::nullopt;
  } else {
    if (v.is_number_integer()) return v.get<T>();
    // A float is accepted only when it is whole: 4.0 reads as 4, while 4.5 gives nothing.
    if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<T>(v.get<double>()))) {
      return static_cast<T>(v.get<double>());
    }
    return std::nullopt;
  }
}

std::string Required(std::string_view property) {
  return fmt::format("Property '{}' must be set to create an instance of Nimbrel_Virtual_Guest.", property);
}

// Searches the public list first and returns a pointer into the state. Both lists must exist in
// the document, because a const document cannot be indexed by a missing key.
const json* FindImageByGuid(const State& state, const std::string& guid) {
  for (const char* list : {"publicImages", "privateImages"}) {
    for (const auto& image : state.doc[list]) {
      if (image.value("globalIdentifier", "") == guid) return &image;
    }
  }
  return nullptr;
}

// The first prefix that fits gives the name, so "UBUNTU_22_64" becomes "Ubuntu". An unknown code
// is cut at its first underscore, or kept whole if it has none.
std::string OsName(std::string_view code) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {{"UBUNTU", "Ubuntu"},
                                                                         {"CENTOS", "CentOS"},
                                                                         {"DEBIAN", "Debian GNU/Linux"},
                                                                         {"REDHAT", "Red Hat Enterprise Linux"},
                                                                         {"WIN", "Windows Server"}};
  for (const auto& [prefix, name] : kNames) {
    if (code.starts_with(prefix)) return std::string(name);
  }
  return std::string(code.substr(0, code.find('_')));
}

// Builds the software record with one login and a new random password. The version is what follows
// the first underscore: "UBUNTU_22_64" gives "22_64", and a code without an underscore gives an
// empty version.
json OperatingSystemFor(State& state, const std::string& code) {
  const std::string version = code.find('_') == std::string::npos ? std::string() : code.substr(code.find('_') + 1);
  return json{{"softwareLicense",
               {{"softwareDescription", {{"name", OsName(code)}, {"version", version}, {"referenceCode", code}}}}},
              {"passwords", json::array({{{"id", state.NewId()},
                                          {"username", code.starts_with("WIN") ? "Administrator" : "root"},
                                          {"password", RandomHex(12)}}})}};
}

// The VLAN a new server joins: the one asked for, or one the datacenter already uses.
json VlanFor(State& state, const json& order, const char* component, const std::string& space, const std::string& dc) {
  // Stays empty when the order names no VLAN id for this component, or one that is not a whole
  // number.
  std::optional<std::int64_t> wanted;
  if (order.contains(component) && order[component].contains("networkVlan")) {
    wanted = Member<std::int64_t>(order[component]["networkVlan"], "id");
  }
  for (const auto& g : state.doc["virtualGuests"]) {
    const bool sameDc = g.contains("datacenter") && g["datacenter"].value("name", "") == dc;
    for (const auto& v : g.value("networkVlans", json::array())) {
      if (v.value("networkSpace", "") != space) continue;
      // A requested id is looked for in all datacenters, but only within the same network space.
      // Without one, the first VLAN found on a server of this datacenter is reused.
      if (wanted ? v.value("id", std::int64_t{0}) == *wanted : sameDc) return v;
    }
  }
  // Nothing fitting exists, so a VLAN is made up: a requested id is kept, otherwise a new one is
  // used. NewId runs in both cases, since the argument of value_or is evaluated beforehand.
  return json{{"id", wanted.value_or(state.NewId())},
              {"vlanNumber", 900 + state.nextId % 100},
              {"networkSpace", space},
              {"name", fmt::format("{}-{}", dc, space == "PUBLIC" ? "public" : "private")}};
}

// Checks an order template as the API does before it prices or places it.
std::expected<OrderCheck, ApiError> CheckOrder(State& state, const json& order) {
  if (!order.is_object()) return std::unexpected(BadRequest("The template object must be a Nimbrel_Virtual_Guest."));
  const json& options = state.doc["createObjectOptions"];
  // Collects what pricing and placing need later: the datacenter record, the image, the port speed
  // and the monthly fee. It is returned only if all checks pass; the first failure ends the
  // method.
  OrderCheck check;

  const auto hostname = Member<std::string>(order, "hostname");
  // An empty name is reported like a missing one. CreateObject and GenerateOrderTemplate index
  // hostname and domain directly and rely on these checks having passed.
  if (!hostname || hostname->empty()) return std::unexpected(MissingProperty(Required("hostname")));
  if (!ValidLabel(*hostname)) {
    return std::unexpected(
        BadRequest(fmt::format("The hostname '{}' is not valid: use letters, digits and hyphens.", *hostname)));
  }
  const auto domain = Member<std::string>(order, "domain");
  if (!domain || domain->empty()) return std::unexpected(MissingProperty(Required("domain")));
  if (!ValidDomain(*domain)) return std::unexpected(BadRequest(fmt::format("The domain '{}' is not valid.", *domain)));

  const auto cpus = Member<std::int64_t>(order, "startCpus");
  if (!cpus) return std::unexpected(MissingProperty(Required("startCpus")));
  const bool dedicated = Member<bool>(order, "dedicatedAccountHostOnlyFlag").value_or(false);
  // The count and the dedicated flag must fit the same option, so 4 dedicated cores are refused if
  // 4 are offered only as shared ones. An option without the flag counts as shared.
  const json* cpuOption = FindOption(options, "processors", [&](const json& t) {
    return t.value("startCpus", std::int64_t{-1}) == *cpus &&
           t.value("dedicatedAccountHostOnlyFlag", false) == dedicated;
  });
  if (cpuOption == nullptr) {
    return std::unexpected(BadRequest(fmt::format("Invalid value for 'startCpus': {} {}cores are not offered.", *cpus,
                                                  dedicated ? "dedicated " : "")));
  }

  const auto memory = Member<std::int64_t>(order, "maxMemory");
  if (!memory) return std::unexpected(MissingProperty(Required("maxMemory")));
  const json* memoryOption =
      FindOption(options, "memory", [&](const json& t) { return t.value("maxMemory", std::int64_t{-1}) == *memory; });
  if (memoryOption == nullptr) {
    return std::unexpected(BadRequest(fmt::format("Invalid value for 'maxMemory': {} MB is not offered.", *memory)));
  }

  // A missing datacenter becomes null, and Member gives nothing for a value that is not an object,
  // so both end in the same error.
  const json datacenter = order.value("datacenter", json());
  const auto dcName = Member<std::string>(datacenter, "name");
  if (!dcName || dcName->empty()) return std::unexpected(MissingProperty(Required("datacenter.name")));
  for (const auto& dc : state.doc["datacenters"]) {
    // Copies the record from the state, not from the order, so that the id and other members known
    // there reach the new server.
    if (dc.value("name", "") == *dcName) check.datacenter = dc;
  }
  if (check.datacenter.is_null()) {
    return std::unexpected(
        BadRequest(fmt::format("Invalid value for 'datacenter.name': '{}' is not a datacenter.", *dcName)));
  }

  const auto os = Member<std::string>(order, "operatingSystemReferenceCode");
  const json image = order.value("blockDeviceTemplateGroup", json());
  const auto imageGuid = Member<std::string>(image, "globalIdentifier");
  // Exactly one source for the disk contents is allowed: both together are refused here, and
  // neither is refused in the last branch below.
  if (os && imageGuid) {
    return std::unexpected(
        BadRequest("Only one of 'operatingSystemReferenceCode' and 'blockDeviceTemplateGroup' may be given."));
  }
  // Stays null when the server is ordered from an image, so no operating system fee is added.
  const json* osOption = nullptr;
  if (os) {
    osOption = FindOption(options, "operatingSystems",
                          [&](const json& t) { return t.value("operatingSystemReferenceCode", "") == *os; });
    if (osOption == nullptr) {
      return std::unexpected(
          BadRequest(fmt::format("Invalid value for 'operatingSystemReferenceCode': '{}' is not offered.", *os)));
    }
  } else if (imageGuid) {
    const json* found = FindImageByGuid(state, *imageGuid);
    if (found == nullptr) {
      return std::unexpected(
          NotFound(fmt::format("Unable to find an image template with the global identifier '{}'.", *imageGuid)));
    }
    check.image = *found;
  } else {
    return std::unexpected(MissingProperty(Required("operatingSystemReferenceCode or blockDeviceTemplateGroup")));
  }

  // CreateObject uses the same default of true; the two must agree, or the disks checked here
  // would not be the kind that is stored.
  const bool localDisk = Member<bool>(order, "localDiskFlag").value_or(true);
  double diskFee = 0;
  // Without this list no disk fee is charged, and CreateObject falls back to a single disk of 25
  // GB.
  if (order.contains("blockDevices")) {
    if (!order["blockDevices"].is_array()) return std::unexpected(BadRequest("'blockDevices' must be a list."));
    std::set<std::string> seen;
    for (const auto& device : order["blockDevices"]) {
      const auto name = Member<std::string>(device, "device");
      const auto capacity =
          device.contains("diskImage") ? Member<std::int64_t>(device["diskImage"], "capacity") : std::nullopt;
      if (!name || !capacity)
        return std::unexpected(BadRequest("Each block device needs 'device' and 'diskImage.capacity'."));
      if (!seen.insert(*name).second)
        return std::unexpected(BadRequest(fmt::format("Block device {} is given twice.", *name)));
      // An option fits when the disk type, the device name and the capacity all agree. A size
      // offered for device "2" is therefore not accepted for device "0" unless it is listed there
      // too.
      const json* diskOption = FindOption(options, "blockDevices", [&](const json& t) {
        if (t.value("localDiskFlag", false) != localDisk || !t.contains("blockDevices") || t["blockDevices"].empty())
          return false;
        const json& d = t["blockDevices"][0];
        return d.value("device", "") == *name && d.contains("diskImage") &&
               d["diskImage"].value("capacity", std::int64_t{-1}) == *capacity;
      });
      if (diskOption == nullptr) {
        return std::unexpected(BadRequest(fmt::format("Invalid block device {} of {} GB for a {} disk.", *name,
                                                      *capacity, localDisk ? "local" : "SAN")));
      }
      diskFee += OptionFee(diskOption);
    }
  }

  // The speed when the order names none; nicOption then stays null and adds no fee.
  check.portSpeed = 100;
  const json* nicOption = nullptr;
  if (order.contains("networkComponents")) {
    const json& nics = order["networkComponents"];
    // Only the first component is read. The speed found there is used for the private port and, if
    // there is one, the public port.
    const auto speed = nics.is_array() && !nics.empty() ? Member<std::int64_t>(nics[0], "maxSpeed") : std::nullopt;
    if (!speed) return std::unexpected(BadRequest("'networkComponents' must hold one component with 'maxSpeed'."));
    nicOption = FindOption(options, "networkComponents", [&](const json& t) {
      return t.contains("networkComponents") && !t["networkComponents"].empty() &&
             t["networkComponents"][0].value("maxSpeed", std::int64_t{-1}) == *speed;
    });
    if (nicOption == nullptr) {
      return std::unexpected(
          BadRequest(fmt::format("Invalid value for 'networkComponents.maxSpeed': {} Mbps.", *speed)));
    }
    check.portSpeed = *speed;
  }

  if (const auto uri = Member<std::string>(order, "postInstallScriptUri");
      uri && !uri->starts_with("https://") && !uri->starts_with("http://")) {
    return std::unexpected(BadRequest("'postInstallScriptUri' must be an http or https address."));
  }
  // Member treats a value such as "no" as absent, so localDiskFlag would have been taken as true
  // above. This loop refuses such values instead; absent and null flags pass.
  for (const char* flag :
       {"hourlyBillingFlag", "localDiskFlag", "dedicatedAccountHostOnlyFlag", "privateNetworkOnlyFlag"}) {
    if (order.contains(flag) && !order[flag].is_null() && !Member<bool>(order, flag)) {
      return std::unexpected(BadRequest(fmt::format("'{}' must be a boolean.", flag)));
    }
  }
  check.recurringFee =
      OptionFee(cpuOption) + OptionFee(memoryOption) + OptionFee(osOption) + OptionFee(nicOption) + diskFee;
  return check;
}

Result GetObject(Context& c) {
  ApiError error;
  const json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  return ObjectAnswer(*guest, c.call);
}

Result GetCreateObjectOptions(Context& c) { return FullAnswer(c.state.doc["createObjectOptions"], c.call); }

// Prices an order without placing it: the same checks as in CreateObject run, but no server is
// added to the state.
Result GenerateOrderTemplate(Context& c) {
  const json& order = Param(c.call, 0);
  auto check = CheckOrder(c.state, order);
  if (!check) return std::unexpected(check.error());
  json guest = json{{"hostname", order["hostname"]}, {"domain", order["domain"]}};
  json container = {{"complexType", "Nimbrel_Container_Product_Order_Virtual_Guest"},
                    {"location", std::to_string(check->datacenter.value("id", std::int64_t{0}))},
                    {"packageId", 46},
                    {"prices", PricesFor(c.state, order, check->portSpeed)},
                    {"quantity", 1},
                    {"useHourlyPricing", order.value("hourlyBillingFlag", false)},
                    {"postTaxRecurring", check->recurringFee},
                    {"virtualGuests", json::array({guest})}};
  return FullAnswer(container, c.call);
}

// Builds the server in a local object and adds it to the state as the last step. It starts halted
// and without addresses; SettleGuests finishes it once the setup transaction is due.
Result CreateObject(Context& c) {
  const json& order = Param(c.call, 0);
  auto check = CheckOrder(c.state, order);
  if (!check) return std::unexpected(check.error());
  State& s = c.state;
  const std::string now = NowText();
  const std::int64_t id = s.NewId();
  const bool hourly = order.value("hourlyBillingFlag", false);
  const bool privateOnly = order.value("privateNetworkOnlyFlag", false);
  const std::string dc = check->datacenter.value("name", "");

  // provisionDate is left out on purpose of the later steps: until SettleGuests sets it, power
  // actions give false and reloads or captures are refused.
  json g = {{"id", id},
            {"globalIdentifier", RandomGuid()},
            {"hostname", order["hostname"]},
            {"domain", order["domain"]},
            {"accountId", s.doc["account"].value("id", std::int64_t{0})},
            {"status", {{"keyName", "ACTIVE"}, {"name", "Active"}}},
            {"powerState", {{"keyName", "HALTED"}, {"name", "Halted"}}},
            {"createDate", now},
            {"modifyDate", now},
            {"datacenter", check->datacenter},
            {"startCpus", order["startCpus"]},
            {"maxMemory", order["maxMemory"]},
            {"hourlyBillingFlag", hourly},
            {"localDiskFlag", order.value("localDiskFlag", true)},
            {"dedicatedAccountHostOnlyFlag", order.value("dedicatedAccountHostOnlyFlag", false)},
            {"privateNetworkOnlyFlag", privateOnly},
            {"tagReferences", json::array()},
            {"userData", order.value("userData", json::array())},
            {"sshKeys", order.value("sshKeys", json::array())}};
  if (order.contains("operatingSystemReferenceCode")) {
    const std::string code = order["operatingSystemReferenceCode"];
    g["operatingSystemReferenceCode"] = code;
    g["operatingSystem"] = OperatingSystemFor(s, code);
  } else {
    g["blockDeviceTemplateGroup"] = {{"id", check->image["id"]},
                                     {"globalIdentifier", check->image["globalIdentifier"]},
                                     {"name", check->image["name"]}};
    // An image does not tell its system here, so this code stands in; OsName turns it into
    // "CUSTOM", and the login is "root".
    g["operatingSystem"] = OperatingSystemFor(s, "CUSTOM_IMAGE");
  }
  if (order.contains("postInstallScriptUri")) g["postInstallScriptUri"] = order["postInstallScriptUri"];

  json disks = json::array();
  // The order's own list was already checked for device and capacity, which is why the loop below
  // reads them without tests.
  const json wanted = order.value("blockDevices", json::array({{{"device", "0"}, {"diskImage", {{"capacity", 25}}}}}));
  for (const auto& d : wanted) {
    disks.push_back({{"id", s.NewId()},
                     {"device", d["device"]},
                     {"mountType", "Disk"},
                     {"bootableFlag", d["device"] == "0" ? 1 : 0},
                     {"diskImage", {{"id", s.NewId()}, {"capacity", d["diskImage"]["capacity"]}, {"units", "GB"}}}});
  }
  // The swap disk, which is not part of the order; CreateArchiveTransaction recognises it by its
  // device name "1".
  disks.push_back({{"id", s.NewId()},
                   {"device", "1"},
                   {"mountType", "Disk"},
                   {"bootableFlag", 0},
                   {"diskImage", {{"id", s.NewId()}, {"capacity", 2}, {"units", "MB"}}}});
  // The swap disk was appended last, so disks "0", "2", "1" become "0", "1", "2". The names are
  // compared as text, which would put "10" before "2".
  std::sort(disks.begin(), disks.end(), [](const json& a, const json& b) {
    return a["device"].get<std::string>() < b["device"].get<std::string>();
  });
  g["blockDevices"] = disks;

  // The VLAN is stored twice, in the server's list and in the component. VlanFor reads the list on
  // other servers, so later orders can join this one.
  const json privateVlan = VlanFor(s, order, "primaryBackendNetworkComponent", "PRIVATE", dc);
  g["networkVlans"] = json::array({privateVlan});
  // Both speeds start equal. SetInterfaceSpeed later changes maxSpeed and treats speed as the
  // upper limit.
  g["primaryBackendNetworkComponent"] = {{"id", s.NewId()},
                                         {"name", "eth"},
                                         {"port", 0},
                                         {"maxSpeed", check->portSpeed},
                                         {"speed", check->portSpeed},
                                         {"status", "ACTIVE"},
                                         {"networkVlan", privateVlan}};
  // A private-only server gets no public component at all, which is what RefreshGuest,
  // AssignAddresses and SetInterfaceSpeed test for.
  if (!privateOnly) {
    const json publicVlan = VlanFor(s, order, "primaryNetworkComponent", "PUBLIC", dc);
    // Inserted at the front, so the public VLAN comes before the private one in the list.
    g["networkVlans"].insert(g["networkVlans"].begin(), publicVlan);
    g["primaryNetworkComponent"] = {{"id", s.NewId()},
                                    {"name", "eth"},
                                    {"port", 1},
                                    {"maxSpeed", check->portSpeed},
                                    {"speed", check->portSpeed},
                                    {"status", "ACTIVE"},
                                    {"networkVlan", publicVlan}};
  }
  const double fee = check->recurringFee;
  // Only one of the two rates is filled. A monthly fee of 73 on an hourly server gives 73 / 730 =
  // 0.1 per hour and a recurringFee of 0.
  g["billingItem"] = {
      {"id", s.NewId()},
      {"recurringFee", hourly ? 0.0 : fee},
      {"hourlyRecurringFee", hourly ? fee / 730.0 : 0.0},
      {"nextInvoiceTotalRecurringAmount", fee},
      {"children", json::array()},
      {"orderItem",
       {{"id", s.NewId()},
        {"order", {{"id", s.NewId()}, {"userRecord", {{"id", c.user["id"]}, {"username", c.user["username"]}}}}}}}};
  // Tells SettleGuests that this transaction is the first setup, so that it also sets the
  // provision date, starts the server and assigns addresses.
  g["_provisioning"] = true;
  // The transaction and the derived members have to be in place before push_back, which stores a
  // copy; later changes to g would not reach the state.
  StartTransaction(s, g, "SERVICE_SETUP", "Setting up the server");
  RefreshGuest(g);
  s.doc["virtualGuests"].push_back(g);
  return LocalProperties(g);
}

// Removes the server at once, even while a transaction is running on it.
Result DeleteObject(Context& c) {
  ApiError error;
  const json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  auto& guests = c.state.doc["virtualGuests"];
  // The id is copied because erasing moves the elements of the array, after which `guest` no
  // longer refers to this server.
  const auto id = (*guest)["id"];
  guests.erase(std::ranges::find_if(guests, [&](const json& g) { return g["id"] == id; }));
  return true;
}

// All given members are checked before the first is written, so a bad domain does not leave a
// changed hostname behind.
Result EditObject(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  const json& changes = Param(c.call, 0);
  if (!changes.is_object()) return std::unexpected(BadRequest("The template object must be a Nimbrel_Virtual_Guest."));
  if (changes.contains("hostname")) {
    const auto hostname = Member<std::string>(changes, "hostname");
    if (!hostname || !ValidLabel(*hostname)) return std::unexpected(BadRequest("The hostname is not valid."));
  }
  if (changes.contains("domain")) {
    const auto domain = Member<std::string>(changes, "domain");
    if (!domain || !ValidDomain(*domain)) return std::unexpected(BadRequest("The domain is not valid."));
  }
  if (changes.contains("notes") && !changes["notes"].is_string())
    return std::unexpected(BadRequest("'notes' must be a text."));
  // Only these members of a server can be changed this way; the others of the template are ignored.
  for (const char* member : {"hostname", "domain", "notes"}) {
    if (changes.contains(member)) (*guest)[member] = changes[member];
  }
  (*guest)["modifyDate"] = NowText();
  // The full domain name is built from hostname and domain and would be out of date without this.
  RefreshGuest(*guest);
  return true;
}

// Replaces all tags of the server with the names in a comma-separated text: "web, db,,web" gives
// "web" and "db". An empty text removes all tags.
Result SetTags(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  auto tags = TextParam(c.call, 0, "tags");
  if (!tags) return std::unexpected(tags.error());
  std::vector<std::string> names;
  std::size_t start = 0;
  // At the last name, comma is the size of the text and start becomes one more, which ends the
  // loop. Using < instead would skip the pass for an empty rest, which adds nothing anyway.
  while (start <= tags->size()) {
    std::size_t comma = tags->find(',', start);
    if (comma == std::string::npos) comma = tags->size();
    std::string name = tags->substr(start, comma - start);
    const auto first = name.find_first_not_of(' ');
    // Only spaces are trimmed, and spaces inside a name stay. A name made of spaces alone becomes
    // empty and is skipped.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
    start = comma + 1;
  }
  json refs = json::array();
  for (const auto& name : names) {
    // A tag name already in use on some server keeps its tag id, so equal names share one tag;
    // only the reference gets a new id. The search includes this server's old tags, so it must
    // finish before they are replaced.
    std::optional<json> tag;
    for (const auto& g : c.state.doc["virtualGuests"]) {
      for (const auto& r : g.value("tagReferences", json::array())) {
        if (r.contains("tag") && r["tag"].value("name", "") == name) tag = r["tag"];
      }
    }
    if (!tag) tag = json{{"id", c.state.NewId()}, {"name", name}};
    refs.push_back({{"id", c.state.NewId()}, {"tagId", (*tag)["id"]}, {"tag", *tag}});
  }
  (*guest)["tagReferences"] = refs;
  return true;
}

Result SetUserMetadata(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  const json& metadata = Param(c.call, 0);
  // An empty list passes this test and clears the user data. The texts are checked first, so a bad
  // entry changes nothing.
  if (!metadata.is_array() || !std::ranges::all_of(metadata, [](const json& v) { return v.is_string(); })) {
    return std::unexpected(BadRequest("Parameter 'metadata' must be a list of texts."));
  }
  json data = json::array();
  for (const auto& v : metadata) data.push_back({{"value", v}});
  (*guest)["userData"] = data;
  return true;
}

}  // namespace

// Returns a pointer into the server list, or null with `error` filled in. The pointer holds only
// until a server is added or removed, since that can move the elements.
json* FindGuest(State& state, const Call& call, ApiError& error) {
  auto id = RequireId(call);
  if (!id) {
    error = id.error();
    return nullptr;
  }
  json* guest = FindById(state.doc["virtualGuests"], *id);
  if (guest == nullptr) error = NotFound(fmt::format("Unable to find object with id of '{}'.", *id));
  return guest;
}

void AddGuestMethods(MethodTable& table) {
  const std::string s = "Nimbrel_Virtual_Guest";
  table[{s, "getObject"}] = {GetObject};
  table[{s, "getCreateObjectOptions"}] = {GetCreateObjectOptions};
  table[{s, "generateOrderTemplate"}] = {GenerateOrderTemplate};
  table[{s, "createObject"}] = {CreateObject};
  table[{s, "deleteObject"}] = {DeleteObject};
  table[{s, "editObject"}] = {EditObject};
  table[{s, "setTags"}] = {SetTags};
  table[{s, "setUserMetadata"}] = {SetUserMetadata};
  // Registers the power, reload, speed, capture and reverse DNS methods under the same service
  // name, so one call of AddGuestMethods covers them too.
  AddGuestActions(table);
}

// Recomputes the members that are derived from others. It has to run after a change to hostname,
// domain, startCpus or a network component, or the copies go stale.
void RefreshGuest(json& guest) {
  if (guest.contains("hostname") && guest.contains("domain")) {
    guest["fullyQualifiedDomainName"] = guest["hostname"].get<std::string>() + "." + guest["domain"].get<std::string>();
  }
  if (guest.contains("startCpus")) guest["maxCpu"] = guest["startCpus"];
  json components = json::array();
  // The order of the pairs fixes the order of networkComponents: private first, then public if
  // present.
  for (const auto& [component, address] : {std::pair{"primaryBackendNetworkComponent", "primaryBackendIpAddress"},
                                           std::pair{"primaryNetworkComponent", "primaryIpAddress"}}) {
    if (!guest.contains(component)) {
      guest.erase(address);
      continue;
    }
    components.push_back(guest[component]);
    // The component is the source of the address. Until AssignAddresses has filled it in, the
    // top-level member is removed rather than left empty.
    if (guest[component].contains("primaryIpAddress")) {
      guest[address] = guest[component]["primaryIpAddress"];
    } else {
      guest.erase(address);
    }
  }
  guest["networkComponents"] = std::move(components);
}

// Puts the server into a transaction that SettleGuests will end. An open one would be overwritten,
// so callers on existing servers check for that first.
void StartTransaction(State& state, json& guest, const std::string& status, const std::string& friendlyName) {
  const double due = NowSeconds() + state.provisionDelaySeconds;
  guest["activeTransaction"] = {{"id", state.NewId()},
                                {"guestId", guest["id"]},
                                {"createDate", NowText()},
                                {"elapsedSeconds", 0},
                                {"transactionStatus", {{"name", status}, {"friendlyName", friendlyName}}}};
  guest["_transactionDoneAt"] = due;
  // Brings the next settling forward if needed: with 500 stored, a due time of 320 sets 320, while
  // 600 leaves 500. Without this SettleGuests could return early and miss the transaction.
  state.nextSettleAt = std::min(state.nextSettleAt, due);
}

// Ends the transactions whose time has come and works out when the next one is due. A due time
// equal to `now` counts as reached.
void SettleGuests(State& state, double now) {
  if (now < state.nextSettleAt) return;
  // Remains infinite if nothing is pending, so later calls return at once until StartTransaction
  // lowers the time again.
  double next = std::numeric_limits<double>::infinity();
  for (auto& g : state.doc["virtualGuests"]) {
    if (!g.contains("_transactionDoneAt")) continue;
    const double due = g["_transactionDoneAt"].get<double>();
    if (due > now) {
      next = std::min(next, due);
      continue;
    }
    g.erase("activeTransaction");
    g.erase("_transactionDoneAt");
    // Only a first setup goes through this. After a reload or a capture, removing the transaction
    // is enough, and the power state stays as it is.
    if (g.value("_provisioning", false)) {
      g.erase("_provisioning");
      g["provisionDate"] = NowText();
      g["powerState"] = {{"keyName", "RUNNING"}, {"name", "Running"}};
      // g is the element in the list, as AssignAddresses requires. It runs server by server, so
      // two that are due in the same pass see each other's addresses and get different ones.
      AssignAddresses(state, g);
    }
  }
  state.nextSettleAt = next;
}

}  // namespace emulator
