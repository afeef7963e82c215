/*
 * Lists image templates from up to two requests, one for public images and one for the account's
 * private ones. Both queries use the same mask and build on NameFilter, so a name given with
 * --name narrows them alike. Run holds the results back until the requests have succeeded, so a
 * failure in the second one prints no partial list. Public images come first in both output forms.
 */
#include "plugin/commands/image/list.h"

#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "plugin/output/json.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::image {
namespace {

using api::datatypes::Virtual_Guest_Block_Device_Template_Group;
using Images = std::vector<Virtual_Guest_Block_Device_Template_Group>;
using i18n::T;

// AddRows fills its cells from these fields, apart from the visibility, which the caller supplies.
// A new column needs its field added here too.
constexpr std::string_view kMask = "mask[id, name, imageType, accountId]";

// For the name web this gives {"name":{"operation":"web"}}. dump() adds the quotes and escapes the
// name, so a quote inside it cannot break the JSON. It throws on text that is not UTF-8, which is
// why Run checks the name first.
std::string NameFilter(const std::string& name) {
  return name.empty() ? "" : R"({"name":{"operation":)" + nlohmann::json(name).dump() + "}}";
}

sdk::errors::Result<Images> getPublicImages(api::session::Session& session, const std::string& name) {
  return api::services::Virtual_Guest_Block_Device_Template_Group{.Session = &session}
      .Mask(kMask)
      .Filter(NameFilter(name))
      .GetPublicImages();
}

sdk::errors::Result<Images> getPrivateImages(api::session::Session& session, const std::string& name) {
  // This query starts at the account, so the name condition is nested under the relation it
  // applies to. The empty name is tested again here because wrapping an empty NameFilter would
  // leave a key without a value, which is not valid JSON.
  const std::string filter = name.empty() ? "" : R"({"privateBlockDeviceTemplateGroups":)" + NameFilter(name) + "}";
  return api::services::Account{.Session = &session}.Mask(kMask).Filter(filter).GetPrivateBlockDeviceTemplateGroups();
}

void AddRows(sdk::terminal::Table& table, const Images& images, const std::string& visibility) {
  for (const auto& image : images) {
    // Absent fields become empty cells, which keeps the five cells in line with the header that
    // Run sets up.
    table.Add({image.Id ? std::to_string(*image.Id) : "", image.Name.value_or(""),
               image.ImageType ? image.ImageType->Name.value_or("") : "", visibility,
               image.AccountId ? std::to_string(*image.AccountId) : ""});
  }
}

}  // namespace

sdk::errors::Status ListCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const std::string name = c.String("name");
  const bool onlyPublic = c.Bool("public");
  const bool onlyPrivate = c.Bool("private");
  // Each flag switches off the other kind's request, so both together would fetch nothing.
  if (onlyPublic && onlyPrivate) return utils::SayFailed(ui, T("[--public] is not allowed with [--private]"));
  NB_TRY(utils::RequireUtf8(ui, c, {{"name", "[--name]"}}));

  Images publicImages;
  Images privateImages;
  if (!onlyPrivate) {
    auto images = getPublicImages(session, name);
    if (!images) return utils::SayFailed(ui, images.error());
    publicImages = std::move(*images);
  }
  if (!onlyPublic) {
    auto images = getPrivateImages(session, name);
    if (!images) return utils::SayFailed(ui, images.error());
    privateImages = std::move(*images);
  }

  if (format == output::Format::Json) {
    // The JSON form is one merged array. It has no counterpart to the table's visibility column,
    // so only the order separates the two kinds.
    publicImages.insert(publicImages.end(), std::make_move_iterator(privateImages.begin()),
                        std::make_move_iterator(privateImages.end()));
    ui_.Writer() << sdk::terminal::Printable(output::JsonDocument(publicImages));
    return {};
  }
  auto table = ui_.Table({T("id"), T("name"), T("type"), T("visibility"), T("account")});
  AddRows(*table, publicImages, T("Public"));
  AddRows(*table, privateImages, T("Private"));
  table->Print();
  return {};
}

}  // namespace plugin::commands::image
