/*
 * Answers a command action's questions about its options from the parsed command line. The typed
 * getters pass the kind they expect to ParsedFlags::Find and turn null into that type's empty
 * value, while IsSet looks in the separate set of given names.
 */
#include "sdk/cli/context.h"

#include <ostream>

namespace sdk::cli {

std::string Context::String(std::string_view name) const {
  const FlagValue* value = parsed_.Find(name, FlagKind::Text);
  return value ? value->text : std::string();
}

std::int64_t Context::Int(std::string_view name) const {
  const FlagValue* value = parsed_.Find(name, FlagKind::Integer);
  return value ? value->integer : 0;
}

bool Context::Bool(std::string_view name) const {
  const FlagValue* value = parsed_.Find(name, FlagKind::Switch);
  return value ? value->on : false;
}

std::vector<std::string> Context::StringSlice(std::string_view name) const {
  const FlagValue* value = parsed_.Find(name, FlagKind::TextList);
  return value ? value->texts : std::vector<std::string>();
}

std::vector<std::int64_t> Context::IntSlice(std::string_view name) const {
  const FlagValue* value = parsed_.Find(name, FlagKind::IntegerList);
  return value ? value->integers : std::vector<std::int64_t>();
}

// Tells a typed 0 from an option left out, which Int reports alike as 0.
bool Context::IsSet(std::string_view name) const { return parsed_.given.contains(name); }

void Context::ShowCommandHelp() const { *app_->out << CommandHelp() << std::flush; }

std::string Context::CommandHelp() const { return cli::CommandHelp(*app_, *command_); }

}  // namespace sdk::cli
