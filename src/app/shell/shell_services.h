#pragma once

#include <QString>
#include <QStringList>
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
// start-up job, the update controller, the TV-mode setting and the
// pending-reminder channel. The base class does nothing: no start-up job, an
// update check that finds nothing, TV mode off. The installed default reaches
// the program's root provider scope for the hooks whose providers exist;
// tests install fakes.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Starts the start-up job (reads the start-up provider). Called once.
  virtual void startStartupJob() {}
  // Starts one update check. Called once; its failures never reach the shell.
  virtual void checkForUpdate() {}
  // The TV-mode setting, read once at start.
  virtual bool tvModeAtStart() { return false; }
  // Sets the selected group of the channels tab (a category key).
  virtual void selectGroup(const QString &groupKey) { (void)groupKey; }
  // Sets the pending-reminder channel back to none.
  virtual void clearPendingChannel() {}
  // Called once per shell: subscribe to the update state, the pending channel
  // and the merged channel list and feed them to the controller's
  // setUpdateState, setPendingChannel and setMergedChannelKeys (current
  // values first).
  virtual void attach(RootShellController &shell) { (void)shell; }

  static ShellServices &current();
  // Replaces the installed services; null restores the default.
  static void install(std::unique_ptr<ShellServices> services);
};

}  // namespace solvane
