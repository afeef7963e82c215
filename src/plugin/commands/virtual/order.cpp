/*
 * Builds the order record along two separate paths. parseRequiredParams takes the interactive
 * answers and checks each value; parseParams lays a template file, an existing server and the
 * command-line flags over one another, later sources replacing earlier ones. Both work on an order
 * taken by value and return it, while the two helpers for template and server write into the order
 * they are given. The first failure ends either path with its error, so the order of the checks
 * decides which message the user sees.
 */
#include "plugin/commands/virtual/order.h"

#include <charconv>
#include <filesystem>

#include "api/datatypes/json/decode.h"
#include "api/services/services.h"
#include "plugin/i18n/i18n.h"
#include "plugin/utils/identifiers.h"
#include "plugin/utils/user_data.h"
#include "sdk/cli/flag.h"

namespace plugin::commands::virtual_ {
namespace {

using i18n::T;
using sdk::errors::Fail;
namespace dt = api::datatypes;

// The members that getLikeVirtualGuest reads; one copied there has to be asked for here too. The
// adjacent literals join into a single text, so each piece must carry its own separator at the
// end.
constexpr const char* kLikeMask =
    "mask[id, hostname, domain, datacenter.name, maxCpu, maxMemory, hourlyBillingFlag, localDiskFlag, "
    "dedicatedAccountHostOnlyFlag, privateNetworkOnlyFlag, postInstallScriptUri, userData, "
    "networkComponents[maxSpeed], operatingSystemReferenceCode]";

// A decimal answer of at least 1.
std::optional<std::int64_t> positive(const std::string& text) {
  // from_chars must consume the whole text: "8" gives 8, while "8GB" stops at the G and is
  // refused. An empty text, a leading plus sign or blank, and a number beyond 64 bits are refused
  // too, as are 0 and negative numbers.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// A missing key reads as an empty answer, so callers need only one test for both cases.
std::string answer(const std::map<std::string, std::string>& answers, const std::string& key) {
  const auto found = answers.find(key);
  return found == answers.end() ? std::string() : found->second;
}

// A text option read as an integer option would be; anything else is 0.
std::int64_t integerText(const sdk::cli::Context& c, std::string_view name) {
  return sdk::cli::ParseInteger(c.String(name)).value_or(0);
}

dt::Virtual_Guest_Network_Component onVlan(std::int64_t vlan) {
  dt::Virtual_Guest_Network_Component component;
  component.NetworkVlan.emplace().Id = vlan;
  return component;
}

}  // namespace

// Stops at the first answer that is empty or, for cpu and memory, not a positive integer. The
// members set before that are lost with the local order.
sdk::errors::Result<Order> parseRequiredParams(Order order, const std::map<std::string, std::string>& answers) {
  const std::string hostname = answer(answers, "hostname");
  if (hostname.empty()) return Fail(T("[-H|--hostname] is required."));
  order.Hostname = hostname;
  const std::string domain = answer(answers, "domain");
  if (domain.empty()) return Fail(T("[-D|--domain] is required."));
  order.Domain = domain;
  const auto cpu = positive(answer(answers, "cpu"));
  if (!cpu) return Fail(T("[-c|--cpu] is required and must be positive integer."));
  order.StartCpus = *cpu;
  const auto memory = positive(answer(answers, "memory"));
  if (!memory) return Fail(T("[-m|--memory] is required and must be positive integer."));
  order.MaxMemory = *memory;
  const std::string datacenter = answer(answers, "datacenter");
  if (datacenter.empty()) return Fail(T("[--datacenter] is required."));
  // Datacenter is an optional record, so it has to be created before its name can be set.
  order.Datacenter.emplace().Name = datacenter;
  const std::string os = answer(answers, "os");
  if (os.empty()) return Fail(T("[-o|--os] is required."));
  order.OperatingSystemReferenceCode = os;
  // Local disks are only the default; a choice already in the order, even false, is kept.
  if (!order.LocalDiskFlag) order.LocalDiskFlag = true;
  return order;
}

sdk::errors::Status getParamsFromTemplate(Order& order, const std::string& path) {
  NB_TRY_ASSIGN(const std::string text, utils::ReadUserFile(path));
  // The decoder's text goes into the message and its error is wrapped as the cause, so the user
  // sees both the path and the reason.
  if (auto decoded = dt::json::Unmarshal(text, order); !decoded) {
    return Fail(sdk::errors::Error::Wrap("The template file " + path + " could not be read: " + decoded.error().Text() +
                                             ". A template written by vs-create --export shows what it holds.",
                                         decoded.error()));
  }
  return {};
}

// Members are assigned as they come, absent ones included: where the server reports no value, one
// set earlier by a template is cleared. Members not named here, such as SshKeys and BlockDevices,
// keep what the template gave them.
sdk::errors::Status getLikeVirtualGuest(api::session::Session& session, Order& order, std::int64_t id) {
  NB_TRY_ASSIGN(const dt::Virtual_Guest like,
                api::services::Virtual_Guest{.Session = &session}.Id(id).Mask(kLikeMask).GetObject());
  // The order describes a new server, so an id that came from a template must not stay in it.
  order.Id.reset();
  order.Hostname = like.Hostname;
  order.Domain = like.Domain;
  order.Datacenter = like.Datacenter;
  // The CPU count is read from MaxCpu but ordered through StartCpus, the member that parseParams
  // checks and --cpu sets.
  order.StartCpus = like.MaxCpu;
  order.MaxMemory = like.MaxMemory;
  order.HourlyBillingFlag = like.HourlyBillingFlag;
  order.DedicatedAccountHostOnlyFlag = like.DedicatedAccountHostOnlyFlag;
  order.PrivateNetworkOnlyFlag = like.PrivateNetworkOnlyFlag;
  order.PostInstallScriptUri = like.PostInstallScriptUri;
  order.UserData = like.UserData;
  // Cleared first so that a template's network speed does not survive when the server lists no
  // components. Of several components only the first is taken.
  order.NetworkComponents.reset();
  if (like.NetworkComponents && !like.NetworkComponents->empty()) {
    order.NetworkComponents = {{like.NetworkComponents->front()}};
  }
  order.OperatingSystemReferenceCode = like.OperatingSystemReferenceCode;
  order.LocalDiskFlag = like.LocalDiskFlag;
  return {};
}

// Conflicting flags are refused before the file system or the API is touched. The template must be
// read before the server of --like, and both before the flags, since each step overwrites what
// came before.
sdk::errors::Result<Order> parseParams(api::session::Session& session, Order order, const sdk::cli::Context& c) {
  if (c.IsSet("os") && c.IsSet("image")) return Fail(T("[-o|--os] is not allowed with [--image]."));
  if (c.IsSet("userdata") && c.IsSet("userfile")) {
    return Fail(T("[-u|--userdata] is not allowed with [-F|--userfile]."));
  }
  if (c.IsSet("template")) {
    const std::string path = c.String("template");
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined is reported
    // as not existing.
    if (!std::filesystem::exists(path, error)) {
      return Fail(T("Template file: {{.Location}} does not exist.", {{"Location", path}}));
    }
    NB_TRY(getParamsFromTemplate(order, path));
  }
  if (c.IsSet("like")) NB_TRY(getLikeVirtualGuest(session, order, integerText(c, "like")));

  // From here each flag is applied before its member is checked, so a value from the template or
  // the copied server satisfies the check when the flag is absent.
  if (c.IsSet("hostname")) order.Hostname = c.String("hostname");
  if (!order.Hostname) return Fail(T("[-H|--hostname] is required."));
  if (c.IsSet("domain")) order.Domain = c.String("domain");
  if (!order.Domain) return Fail(T("[-D|--domain] is required."));
  if (c.IsSet("cpu")) order.StartCpus = c.Int("cpu");
  if (!order.StartCpus) return Fail(T("[-c|--cpu] is required."));
  if (c.IsSet("memory")) order.MaxMemory = c.Int("memory");
  if (!order.MaxMemory) return Fail(T("[-m|--memory] is required."));
  // emplace starts a fresh record, so nothing of an earlier datacenter remains beside the new
  // name.
  if (c.IsSet("datacenter")) order.Datacenter.emplace().Name = c.String("datacenter");
  if (!order.Datacenter || !order.Datacenter->Name) return Fail(T("[--datacenter] is required."));
  if (c.IsSet("os")) order.OperatingSystemReferenceCode = c.String("os");
  if (c.IsSet("image")) {
    // The user gives a numeric image id, but the order names the image by its global identifier,
    // hence the lookup.
    NB_TRY_ASSIGN(const std::string guid, utils::ResolveImageId(session, c.Int("image")));
    order.BlockDeviceTemplateGroup.emplace().GlobalIdentifier = guid;
  }
  if (!order.OperatingSystemReferenceCode && !order.BlockDeviceTemplateGroup) {
    return Fail(T("either [-o|--os] or [--image] is required."));
  }

  const std::string billing = c.IsSet("billing") ? c.String("billing") : "hourly";
  if (billing != "hourly" && billing != "monthly") {
    return Fail(T("[--billing] billing rate must be either hourly or monthly."));
  }
  // These four members are assigned whether or not their flags are given, replacing earlier
  // values: without --billing the order is hourly, without --san it uses local disks. The disk
  // checks below dereference LocalDiskFlag and rely on it being set here.
  order.HourlyBillingFlag = billing == "hourly";
  order.DedicatedAccountHostOnlyFlag = c.IsSet("dedicated");
  order.PrivateNetworkOnlyFlag = c.IsSet("private");
  order.LocalDiskFlag = !c.IsSet("san");

  if (c.IsSet("postinstall")) order.PostInstallScriptUri = c.String("postinstall");
  // The keys may be given under either name; both fill the one list.
  if (c.IsSet("k") || c.IsSet("key")) {
    // A new list is started, so keys from a template are replaced, not extended.
    auto& keys = order.SshKeys.emplace();
    for (const std::int64_t id : c.IntSlice("key")) keys.push_back(dt::Security_Ssh_Key{.Id = id});
  }
  if (c.IsSet("disk")) {
    // The limit depends on the disk kind: three sizes fail for local disks but pass with --san,
    // where six are too many.
    const auto sizes = c.IntSlice("disk");
    // "excceed" is kept on purpose: the translations are keyed by these exact texts.
    if (*order.LocalDiskFlag && sizes.size() > 2) return Fail(T("Local disk number cannot excceed two."));
    if (!*order.LocalDiskFlag && sizes.size() > 5) return Fail(T("San disk number cannot excceed five."));
    auto& devices = order.BlockDevices.emplace();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      dt::Virtual_Guest_Block_Device device;
      // Device number 1 is skipped: three sizes become devices "0", "2" and "3".
      device.Device = k == 0 ? "0" : std::to_string(k + 1);
      device.DiskImage.emplace().Capacity = sizes[k];
      devices.push_back(std::move(device));
    }
  }
  if (c.IsSet("network")) {
    dt::Virtual_Guest_Network_Component component;
    component.MaxSpeed = c.Int("network");
    // The whole list is replaced by one component that carries only the speed.
    order.NetworkComponents = {{std::move(component)}};
  }
  // The public VLAN belongs to the primary component, the private one to the backend component.
  if (c.IsSet("vlan-public")) order.PrimaryNetworkComponent = onVlan(integerText(c, "vlan-public"));
  if (c.IsSet("vlan-private")) order.PrimaryBackendNetworkComponent = onVlan(integerText(c, "vlan-private"));
  return order;
}

}  // namespace plugin::commands::virtual_
