/*
 * Fetches the choices open to a new virtual server and shows them as JSON or as a two-column
 * table. Run makes one API request; the result goes whole into the JSON document, or list by list
 * to the row helpers. These append to the same table, so the order of the calls is the order of
 * the rows, and printing has to come last. An option's details sit in its optional Template
 * record, which each helper checks before reading.
 */
#include "plugin/commands/virtual/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "plugin/output/json.h"
#include "plugin/utils/lists.h"

namespace plugin::commands::virtual_ {
namespace {

using api::datatypes::Container_Virtual_Guest_Configuration_Option;
using Options = std::vector<Container_Virtual_Guest_Configuration_Option>;
using i18n::T;

// An absent list becomes an empty one, so the row helpers need no check of their own. The empty
// list is static because a reference is returned; a plain local would be gone before the caller
// reads it.
const Options& List(const std::optional<Options>& options) {
  static const Options kNone;
  return options ? *options : kNone;
}

void AddDatacenterRows(sdk::terminal::Table& table, const Options& options) {
  std::string label = T("datacenter");
  for (const auto& option : options) {
    const auto& datacenter = option.Template ? option.Template->Datacenter : std::nullopt;
    // exchange hands out the label once and leaves an empty text, so only the first row is
    // labelled. An option without a datacenter still takes a row, with an empty value.
    table.Add({std::exchange(label, ""), datacenter ? datacenter->Name.value_or("") : ""});
  }
}

void AddProcessorRows(sdk::terminal::Table& table, const Options& options) {
  std::vector<std::int64_t> standard;
  std::vector<std::int64_t> dedicated;
  for (const auto& option : options) {
    if (!option.Template || !option.Template->StartCpus) continue;
    // A missing flag counts as standard: sizes 1 and 2 without the flag and 4 with it set give 1
    // and 2 in the first row below, 4 in the second.
    const bool isDedicated = option.Template->DedicatedAccountHostOnlyFlag.value_or(false);
    (isDedicated ? dedicated : standard).push_back(*option.Template->StartCpus);
  }
  table.Add({T("cpu (standard)"), utils::IntSliceToString(standard)});
  table.Add({T("cpu (private)"), utils::IntSliceToString(dedicated)});
}

void AddMemoryRow(sdk::terminal::Table& table, const Options& options) {
  std::vector<std::int64_t> sizes;
  for (const auto& option : options) {
    if (option.Template && option.Template->MaxMemory) sizes.push_back(*option.Template->MaxMemory);
  }
  table.Add({T("memory"), utils::IntSliceToString(sizes)});
}

// Codes grouped by the text before their first underscore; groups in the
// order in which they first appear, codes in the order received.
void AddOperatingSystemRows(sdk::terminal::Table& table, const Options& options) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& option : options) {
    if (!option.Template || !option.Template->OperatingSystemReferenceCode) continue;
    const std::string& code = *option.Template->OperatingSystemReferenceCode;
    // Without an underscore find returns npos, and the whole code becomes its own prefix.
    const std::string prefix = code.substr(0, code.find('_'));
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == prefix; });
    // Inserting may move the elements, so the iterator is taken anew from insert.
    if (group == groups.end()) group = groups.insert(groups.end(), {prefix, {}});
    group->second.push_back(code);
  }
  for (const auto& [prefix, codes] : groups) {
    // The label is rebuilt for each group and shown on its first row: CENTOS_7, CENTOS_8,
    // UBUNTU_22 give "os (CENTOS)" beside CENTOS_7, an empty label beside CENTOS_8, then "os
    // (UBUNTU)".
    std::string label = T("os (") + prefix + ")";
    for (const auto& code : codes) table.Add({std::exchange(label, ""), code});
  }
}

// One row per disk label, local disks first, each kind sorted by label.
void AddDiskRows(sdk::terminal::Table& table, const Options& options) {
  // The map sorts labels as text, so "local disk (10)" comes before "local disk (2)".
  std::map<std::string, std::vector<std::int64_t>> local;
  std::map<std::string, std::vector<std::int64_t>> san;
  for (const auto& option : options) {
    if (!option.Template || !option.Template->BlockDevices || option.Template->BlockDevices->empty()) continue;
    const auto& device = option.Template->BlockDevices->front();
    const std::string name = device.Device.value_or("");
    const bool isLocal = option.Template->LocalDiskFlag.value_or(false);
    // Only the chosen branch runs, so just one map gains the label. It does so even when the
    // device has no capacity, which leaves a row with an empty list.
    auto& capacities = isLocal ? local[fmt::format("local disk ({})", name)] : san[fmt::format("san disk ({})", name)];
    if (device.DiskImage && device.DiskImage->Capacity) capacities.push_back(*device.DiskImage->Capacity);
  }
  for (const auto& [label, capacities] : local) table.Add({label, utils::IntSliceToString(capacities)});
  for (const auto& [label, capacities] : san) table.Add({label, utils::IntSliceToString(capacities)});
}

void AddNetworkRow(sdk::terminal::Table& table, const Options& options) {
  std::vector<std::int64_t> speeds;
  for (const auto& option : options) {
    if (!option.Template || !option.Template->NetworkComponents || option.Template->NetworkComponents->empty()) {
      continue;
    }
    // Only the first component of a template is read, and equal speeds are not merged here.
    const auto& speed = option.Template->NetworkComponents->front().MaxSpeed;
    if (speed) speeds.push_back(*speed);
  }
  table.Add({T("nic"), utils::IntSliceToString(speeds)});
}

}  // namespace

sdk::errors::Status CreateOptionsCommand::Run(sdk::cli::Context& c) {
  // Read first, so that a bad format ends the command before any request is made.
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  NB_TRY_ASSIGN(const auto configuration, api::services::Virtual_Guest{.Session = &session}.GetCreateObjectOptions());

  if (format == output::Format::Json) {
    ui_.Writer() << sdk::terminal::Printable(output::JsonDocument(configuration));
    return {};
  }

  auto table = ui_.Table({T("Name"), T("Value")});
  AddDatacenterRows(*table, List(configuration.Datacenters));
  AddProcessorRows(*table, List(configuration.Processors));
  AddMemoryRow(*table, List(configuration.Memory));
  AddOperatingSystemRows(*table, List(configuration.OperatingSystems));
  AddDiskRows(*table, List(configuration.BlockDevices));
  AddNetworkRow(*table, List(configuration.NetworkComponents));
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
