#pragma once

#include "domain/channels/player_channels.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace solvane {

class RootShellController;

// What the update controller's state tells the shell.
struct ShellUpdateState {
  // The version code of the update found by the last check; none when none.
  std::optional<int> versionCode;
  // The update as handed to the update dialog.
  QVariantMap info;
  // True only after a finished check that found no applicable update.
  bool upToDate = false;
};

// The shell's hooks into state that other parts of the program own: the
// start-up job, the update controller, the TV-mode setting, the
// pending-reminder channel and the merged channel list. The base class does
// nothing: no start-up job, an update check that finds nothing, TV mode off,
// no channels. The installed default reaches the program's root provider
// scope; tests install fakes.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Starts the start-up job (reads the start-up provider). Called once.
  virtual void startStartupJob() {}
  // Starts one update check. Called once; its failures never reach the shell.
  virtual void checkForUpdate() {}
  // The TV-mode setting, read once at start.
  virtual bool tvModeAtStart() { return false; }
  // Whether the settings were reset because the preference file could not
  // be used; true at most once per process.
  virtual bool takeSettingsResetNotice() { return false; }
  // Sets the selected group of the channels tab (a category key).
  virtual void selectGroup(const QString &groupKey) { (void)groupKey; }
  // Sets the pending-reminder channel back to none.
  virtual void clearPendingChannel() {}
  // Called once per shell: subscribe to the update state, the pending channel
  // and the merged channel list and feed them to the controller's
  // setUpdateState, setPendingChannel and setMergedChannelKeys (current
  // values first), for as long as the shell lives.
  virtual void attach(RootShellController &shell) { (void)shell; }
  // The merged channel list last fed to the shells, as the player page takes
  // it; position i holds the channel of the i-th key fed.
  virtual PlayerChannels playerChannels() { return {}; }

  static ShellServices &current();
  // Replaces the installed services; null restores the default.
  static void install(std::unique_ptr<ShellServices> services);
};

}  // namespace solvane
