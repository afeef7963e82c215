/*
 * Starts one archive transaction for a server and reports it. Run reads the output format, the
 * server id and the required name before it opens a session, then fetches the guest with its block
 * devices. getDisks picks devices from that reply, and the selection goes straight into the create
 * call. The transaction that comes back is shown as a JSON document or as a name/value table.
 */
#include "plugin/commands/image/capture.h"

#include <string>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::image {

using i18n::T;

std::vector<api::datatypes::Virtual_Guest_Block_Device> getDisks(const api::datatypes::Virtual_Guest& guest,
                                                                 Disks disks) {
  std::vector<api::datatypes::Virtual_Guest_Block_Device> selected;
  // A guest that came without a device list gives an empty selection, not an error, and Run passes
  // that on to the create call.
  if (!guest.BlockDevices) return selected;
  for (const auto& device : *guest.BlockDevices) {
    const std::string number = device.Device.value_or("");
    // A device without a number reads as "", so it fails the boot test but passes the one for
    // --all unless it is a CD. With disks 0, 1 and 2 and a CD drive at 3, Boot takes 0, and All
    // takes 0 and 2.
    const bool take = disks == Disks::All ? number != "1" && device.MountType.value_or("") != "CD" : number == "0";
    if (take) selected.push_back(device);
  }
  return selected;
}

sdk::errors::Status CaptureCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(ui, c));
  if (!id) return messages.WithoutResult();
  if (!c.IsSet("name")) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Hide, T("Incorrect Usage.\n [-n|--name] is required."));
    return messages.WithoutResult();
  }

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto service = api::services::Virtual_Guest{.Session = &session}.Id(*id);
  // The mask has to name blockDevices, since getDisks chooses from this reply and makes no request
  // of its own.
  const auto guest = service.Mask("id,blockDevices").GetObject();
  if (!guest) return utils::SayFailed(ui, guest.error());
  const Disks disks = c.Bool("all") ? Disks::All : Disks::Boot;
  const auto transaction =
      service.CreateArchiveTransaction(c.String("name"), getDisks(*guest, disks), c.String("note"));
  if (!transaction) return utils::SayFailed(ui, transaction.error());

  if (messages.Json()) {
    return messages.Print(output::JsonObject()
                              .Add("id", *id)
                              .Add("transaction", *transaction)
                              .Add("allDisks", disks == Disks::All)
                              .Document());
  }
  // An absent number becomes an empty cell, so it cannot be mistaken for a real 0.
  const auto decimal = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
  };
  auto table = ui_.Table({T("name"), T("value")});
  table->Add({T("vs_id"), decimal(transaction->GuestId)});
  table->Add({T("date_time"), transaction->CreateDate ? transaction->CreateDate->UTC().String() : ""});
  table->Add({T("transaction"), transaction->TransactionStatus && transaction->TransactionStatus->Name
                                    ? *transaction->TransactionStatus->Name
                                    : ""});
  table->Add({T("transaction_id"), decimal(transaction->Id)});
  table->Add({T("all_disks"), disks == Disks::All ? "true" : "false"});
  table->Print();
  return {};
}

}  // namespace plugin::commands::image
