// The eight commands that change the state of one server: vs-cancel,
// vs-pause, vs-resume, vs-power-on, vs-power-off, vs-reboot, vs-rescue and
// vs-reload. Each identifies the server, asks for confirmation unless forced,
// makes one API call and reports its answer; none waits for the new state.
#pragma once

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::virtual_ {

// What the eight commands hold: the UI and the plug-in context.
class LifecycleCommand {
 public:
  LifecycleCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}

 protected:
  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

// vs-cancel: deleteObject.
class CancelCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-pause: pause.
class PauseCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-resume: resume.
class ResumeCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-power-on: powerOn.
class PowerOnCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-power-off: powerOffSoft with --soft alone, else powerOff.
class PowerOffCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-reboot: rebootDefault, rebootHard with --hard, rebootSoft with --soft.
class RebootCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-rescue: executeRescueLayer, with the questions and messages of vs-reboot.
class RescueCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-reload: reloadOperatingSystem with an optional post-install script,
// image and SSH keys.
class ReloadCommand : LifecycleCommand {
 public:
  using LifecycleCommand::LifecycleCommand;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
