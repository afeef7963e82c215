// Nimbrel_Virtual_Guest: power, reload, port speeds, image capture and reverse DNS of a server.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "guests.h"
#include "mask.h"

namespace emulator {
namespace {

// An unused second slot of `from` is the empty text. It cannot match, because PowerAction turns
// away an empty state before it searches the slots.
struct PowerRule {
  std::string_view method;
  std::array<std::string_view, 2> from;  // states the action is allowed in
  std::string_view to;
};

// AddGuestActions registers one method per row and PowerAction looks its row up here, so a new row
// is enough to add a power action.
constexpr PowerRule kPowerRules[] = {
    {"pause", {"Running", ""}, "Paused"},
    {"resume", {"Paused", ""}, "Running"},
    {"powerOn", {"Halted", ""}, "Running"},
    {"powerOff", {"Running", "Paused"}, "Halted"},
    {"powerOffSoft", {"Running", ""}, "Halted"},
    {"rebootDefault", {"Running", "Paused"}, "Running"},
    {"rebootSoft", {"Running", ""}, "Running"},
    {"rebootHard", {"Running", "Paused"}, "Running"},
    {"executeRescueLayer", {"Running", ""}, "Running"},
};

std::string PowerStateName(const json& guest) {
  return guest.contains("powerState") ? guest["powerState"].value("name", "") : std::string();
}

// A server accepts power actions only when provisioned and without a running transaction;
// otherwise, and when its power state does not allow the action, the answer is false.
Result PowerAction(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  // The result is used without a test for the end: PowerAction is registered only under method
  // names taken from kPowerRules, so a row exists.
  const auto rule = std::ranges::find_if(kPowerRules, [&](const PowerRule& r) { return r.method == c.call.method; });
  if (!guest->contains("provisionDate") || guest->contains("activeTransaction")) return false;
  const std::string state = PowerStateName(*guest);
  // Asking for a state the server is already in gives false as well: "pause" on a paused server
  // finds only "Running" in its row.
  if (state.empty() || std::ranges::find(rule->from, state) == rule->from.end()) return false;
  // The key name is the display name in capitals, so "Paused" is stored with the key "PAUSED".
  std::string key(rule->to);
  std::ranges::transform(key, key.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  (*guest)["powerState"] = {{"keyName", key}, {"name", rule->to}};
  (*guest)["modifyDate"] = NowText();
  return true;
}

// Gives an error where PowerAction would answer false. Callers run it before StartTransaction,
// which would otherwise overwrite the transaction in progress.
std::expected<void, ApiError> ReadyForTransaction(const json& guest) {
  if (!guest.contains("provisionDate")) {
    return std::unexpected(Refused("The server has not finished provisioning."));
  }
  if (guest.contains("activeTransaction")) {
    return std::unexpected(Refused("The server has a transaction in progress; try again when it has finished."));
  }
  return {};
}

// Public images are searched before private ones, so a public image wins if both lists hold the
// id. The result is null when neither does.
const json* FindImageById(State& state, std::int64_t id) {
  for (const char* list : {"publicImages", "privateImages"}) {
    if (const json* image = FindById(state.doc[list], id)) return image;
  }
  return nullptr;
}

// Checks the token, the configuration and the server's readiness before it changes anything, so a
// refused reload leaves the server as it was.
Result ReloadOperatingSystem(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  auto token = TextParam(c.call, 0, "token");
  if (!token) return std::unexpected(token.error());
  if (*token != "FORCE") {
    return std::unexpected(
        BadRequest("A reload must be confirmed with the token 'FORCE'; all data on the server is lost."));
  }
  // A null configuration is accepted and means a reload that keeps the current image reference and
  // SSH keys.
  const json& config = Param(c.call, 1);
  if (!config.is_null() && !config.is_object()) {
    return std::unexpected(BadRequest("Parameter 'config' must be a Nimbrel_Container_Hardware_Server_Configuration."));
  }
  const json* image = nullptr;
  if (config.is_object()) {
    // An explicit null counts as not given, so no image is looked up.
    if (config.contains("imageTemplateId") && !config["imageTemplateId"].is_null()) {
      if (!config["imageTemplateId"].is_number_integer())
        return std::unexpected(BadRequest("'imageTemplateId' must be an integer."));
      image = FindImageById(c.state, config["imageTemplateId"].get<std::int64_t>());
      if (image == nullptr) {
        return std::unexpected(
            NotFound(fmt::format("Unable to find an image template with id {}.", config["imageTemplateId"].dump())));
      }
    }
    if (config.contains("sshKeyIds") && !config["sshKeyIds"].is_null()) {
      const json& keys = config["sshKeyIds"];
      // Only the type of the ids is checked. An empty list passes and later removes the server's
      // keys.
      if (!keys.is_array() || !std::ranges::all_of(keys, [](const json& k) { return k.is_number_integer(); })) {
        return std::unexpected(BadRequest("'sshKeyIds' must be a list of integers."));
      }
    }
    if (config.contains("customProvisionScriptUri") && config["customProvisionScriptUri"].is_string()) {
      const std::string uri = config["customProvisionScriptUri"];
      if (!uri.starts_with("https://") && !uri.starts_with("http://")) {
        return std::unexpected(BadRequest("'customProvisionScriptUri' must be an http or https address."));
      }
    }
  }
  if (auto ready = ReadyForTransaction(*guest); !ready) return std::unexpected(ready.error());
  StartTransaction(c.state, *guest, "RELOAD_OS", "Reloading the operating system");
  // The ids and date are copied because SettleGuests erases activeTransaction when it is due,
  // while the record of the last reload has to remain.
  const json& txn = (*guest)["activeTransaction"];
  (*guest)["lastOperatingSystemReload"] = {
      {"id", txn["id"]}, {"guestId", txn["guestId"]}, {"createDate", txn["createDate"]}};
  // Only a short reference to the image is stored. Without a new image the earlier reference stays
  // in place.
  if (image != nullptr) {
    (*guest)["blockDeviceTemplateGroup"] = {
        {"id", (*image)["id"]}, {"globalIdentifier", (*image)["globalIdentifier"]}, {"name", (*image)["name"]}};
  }
  // A given list replaces the old keys as a whole; an absent or null list leaves them alone. The
  // ids [5,6] are stored as [{"id":5},{"id":6}].
  if (config.is_object() && config.contains("sshKeyIds") && config["sshKeyIds"].is_array()) {
    json keys = json::array();
    for (const auto& k : config["sshKeyIds"]) keys.push_back({{"id", k}});
    (*guest)["sshKeys"] = keys;
  }
  // The test keeps the indexing below from creating an operatingSystem member. Password entries
  // keep their id and user name and get a new random password.
  if (guest->contains("operatingSystem")) {
    for (auto& p : (*guest)["operatingSystem"]["passwords"]) p["password"] = RandomHex(12);
  }
  return "1";
}

// Serves both the public and the private port; the method name of the call selects the component
// to change.
Result SetInterfaceSpeed(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  const json& speed = Param(c.call, 0);
  static constexpr std::int64_t kSpeeds[] = {0, 10, 100, 1000, 10000};
  // The type is tested first, so the conversion to an integer runs only on a value that is one.
  if (!speed.is_number_integer() || std::ranges::find(kSpeeds, speed.get<std::int64_t>()) == std::end(kSpeeds)) {
    return std::unexpected(BadRequest("Parameter 'newSpeed' must be one of 0, 10, 100, 1000, 10000 (Mbps)."));
  }
  const char* component =
      c.call.method == "setPublicNetworkInterfaceSpeed" ? "primaryNetworkComponent" : "primaryBackendNetworkComponent";
  // A server ordered with only a private network has no public component, so setting its public
  // speed gives false rather than an error.
  if (!guest->contains(component) || guest->contains("activeTransaction")) return false;
  // A port cannot run faster than the uplink that was ordered for it.
  const auto wanted = speed.get<std::int64_t>();
  // "speed" holds the ordered rate and "maxSpeed" the current setting. With 100 ordered, 1000
  // gives false, while 10 changes only maxSpeed, so the port can go back up to 100 later.
  const auto ordered = (*guest)[component].value("speed", std::int64_t{0});
  if (wanted > ordered) return false;
  (*guest)[component]["maxSpeed"] = wanted;
  // networkComponents holds copies of the components and would still show the old speed without
  // this call.
  RefreshGuest(*guest);
  return true;
}

// Checks the name, the devices and the note, then starts the transaction and lists the new image.
// The answer is the transaction, not the image.
Result CreateArchiveTransaction(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  auto name = TextParam(c.call, 0, "groupName");
  if (!name) return std::unexpected(name.error());
  if (name->empty()) return std::unexpected(MissingProperty("The image needs a name ('groupName')."));
  const json& devices = Param(c.call, 1);
  if (!devices.is_array() || devices.empty()) {
    return std::unexpected(BadRequest("At least one block device of the server must be given to capture."));
  }
  auto note = TextParam(c.call, 2, "note");
  if (!note) return std::unexpected(note.error());
  json captured = json::array();
  std::set<std::string> seen;
  for (const auto& wanted : devices) {
    const json* match = nullptr;
    for (const auto& own : (*guest)["blockDevices"]) {
      // An id takes precedence: the device name is compared only when no id is given, so
      // {"id":7,"device":"0"} matches the disk with id 7 or none.
      const bool sameId = wanted.contains("id") && wanted["id"] == own["id"];
      const bool sameDevice = !wanted.contains("id") && wanted.contains("device") && wanted["device"] == own["device"];
      if (sameId || sameDevice) match = &own;
    }
    if (match == nullptr) return std::unexpected(BadRequest("A block device given does not belong to this server."));
    const std::string device = (*match).value("device", "");
    // Device "1" is the swap disk that CreateObject adds to a new server.
    if (device == "1" || (*match).value("mountType", "") == "CD") {
      return std::unexpected(BadRequest(fmt::format("Block device {} (swap or CD) cannot be captured.", device)));
    }
    // Keyed by the matched disk's device name, so a disk given once by id and once by name is
    // still caught as a duplicate.
    if (!seen.insert(device).second)
      return std::unexpected(BadRequest(fmt::format("Block device {} is given twice.", device)));
    captured.push_back({{"device", device}, {"diskImage", {{"capacity", (*match)["diskImage"].value("capacity", 0)}}}});
  }
  // Must come before StartTransaction and the new image entry, so that a busy server gains
  // neither.
  if (auto ready = ReadyForTransaction(*guest); !ready) return std::unexpected(ready.error());
  StartTransaction(c.state, *guest, "CLOUD_IMAGE_CAPTURE", "Capturing the disks into an image");
  // The image is listed at once, while the capture transaction is still open, so CheckOrder can
  // already find it by its global identifier.
  c.state.doc["privateImages"].push_back({{"id", c.state.NewId()},
                                          {"name", *name},
                                          {"globalIdentifier", RandomGuid()},
                                          {"accountId", c.state.doc["account"]["id"]},
                                          {"publicFlag", 0},
                                          {"createDate", NowText()},
                                          {"note", *note},
                                          {"imageType", {{"keyName", "SYSTEM"}, {"name", "System"}}},
                                          {"blockDevices", captured},
                                          {"sourceGuestId", (*guest)["id"]}});
  return StripInternal((*guest)["activeTransaction"]);
}

// Answers with a list of at most one zone, cut down to the records of this server's public
// address. With no address or no zone the list is empty.
Result GetReverseDomainRecords(Context& c) {
  ApiError error;
  json* guest = FindGuest(c.state, c.call, error);
  if (guest == nullptr) return std::unexpected(error);
  json out = json::array();
  const std::string ip = guest->value("primaryIpAddress", "");
  json* zone = ip.empty() ? nullptr : ReverseZoneFor(c.state, ip);
  if (zone == nullptr) return out;
  const std::string host = ip.substr(ip.rfind('.') + 1);
  json answer = LocalProperties(*zone);
  // The copied zone starts again with an empty record list and takes only the matching "ptr"
  // records. It is returned even when none match.
  answer["resourceRecords"] = json::array();
  for (const auto& r : (*zone)["resourceRecords"]) {
    if (r.value("host", "") == host && r.value("type", "") == "ptr") answer["resourceRecords"].push_back(r);
  }
  out.push_back(answer);
  return FullAnswer(out, c.call);
}

std::string NetworkOf(const std::string& address) { return address.substr(0, address.rfind('.')); }

}  // namespace

void AddGuestActions(MethodTable& table) {
  const std::string s = "Nimbrel_Virtual_Guest";
  // The power methods share one handler, which finds out from the call which of them was meant.
  for (const auto& rule : kPowerRules) table[{s, std::string(rule.method)}] = {PowerAction};
  table[{s, "reloadOperatingSystem"}] = {ReloadOperatingSystem};
  table[{s, "setPublicNetworkInterfaceSpeed"}] = {SetInterfaceSpeed};
  table[{s, "setPrivateNetworkInterfaceSpeed"}] = {SetInterfaceSpeed};
  table[{s, "createArchiveTransaction"}] = {CreateArchiveTransaction};
  table[{s, "getReverseDomainRecords"}] = {GetReverseDomainRecords};
}

// Gives the server its private address and, if it has a public component, its public one. The
// guest must be the element inside state.doc, since it is told apart from the other servers by its
// address in memory.
void AssignAddresses(State& state, json& guest) {
  const std::string dc = guest.contains("datacenter") ? guest["datacenter"].value("name", "") : std::string();
  // The remainder keeps the third octet below 200: id 1441 gives 41 and the network 10.250.41.
  const auto dcIndex = guest.contains("datacenter") ? guest["datacenter"].value("id", std::int64_t{0}) % 200 : 0;
  std::set<std::string> used;
  std::string privateNet = fmt::format("10.250.{}", dcIndex);
  std::string publicNet = "198.51.100";
  for (const auto& g : state.doc["virtualGuests"]) {
    const bool sameDc = g.contains("datacenter") && g["datacenter"].value("name", "") == dc;
    for (const auto& [member, net] :
         {std::pair{"primaryBackendIpAddress", &privateNet}, std::pair{"primaryIpAddress", &publicNet}}) {
      if (!g.contains(member)) continue;
      // Addresses are collected from all datacenters, because the default public network is common
      // to them and would otherwise yield duplicates.
      used.insert(g[member].get<std::string>());
      // A server joins the network of the last other server listed in its datacenter; the defaults
      // above hold when there is none.
      if (sameDc && &g != &guest) *net = NetworkOf(g[member]);
    }
  }
  // Takes the lowest free octet from 2 to 254 and reserves it by inserting it into `used`. With .2
  // and .3 taken, the result ends in .4.
  auto next = [&](const std::string& net) {
    for (int octet = 2; octet < 255; ++octet) {
      std::string address = fmt::format("{}.{}", net, octet);
      if (used.insert(address).second) return address;
    }
    return fmt::format("{}.254", net);  // a full /24: share the last address rather than fail
  };
  guest["primaryBackendNetworkComponent"]["primaryIpAddress"] = next(privateNet);
  // Without the test, the assignment would create a public component on a private-only server.
  if (guest.contains("primaryNetworkComponent")) guest["primaryNetworkComponent"]["primaryIpAddress"] = next(publicNet);
  // Copies the new component addresses to the top-level address members, which the next call of
  // AssignAddresses reads to see what is taken.
  RefreshGuest(guest);
}

}  // namespace emulator
