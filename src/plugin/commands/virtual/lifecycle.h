// The eight commands that change the state of one server: vs-cancel,
// vs-pause, vs-resume, vs-power-on, vs-power-off, vs-reboot, vs-rescue and
// vs-reload. Each identifies the server, asks for confirmation unless forced,
// makes one API call and reports its answer; none waits for the new state.
#pragma once

#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

// vs-cancel: deleteObject.
class CancelCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-pause: pause.
class PauseCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-resume: resume.
class ResumeCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-power-on: powerOn.
class PowerOnCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-power-off: powerOffSoft with --soft alone, else powerOff.
class PowerOffCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-reboot: rebootDefault, rebootHard with --hard, rebootSoft with --soft.
class RebootCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-rescue: executeRescueLayer, with the questions and messages of vs-reboot.
class RescueCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

// vs-reload: reloadOperatingSystem with an optional post-install script,
// image and SSH keys.
class ReloadCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
