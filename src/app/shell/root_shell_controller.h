#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "app/shell/shell_services.h"

namespace solvane {

// The navigation shell's state and its listeners: the selected destination,
// the once-per-process start-up tasks, the update-dialog rule and the
// pending-reminder channel. The QML shell shows what it says.
class RootShellController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
  Q_PROPERTY(int destinationCount READ destinationCount CONSTANT)
  // Whether the shell is the page on screen (no page pushed over it).
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

 public:
  enum Destination { Home, Channels, Guide, Sources, Settings };
  Q_ENUM(Destination)

  explicit RootShellController(QObject *parent = nullptr);

  [[nodiscard]] int currentIndex() const { return _currentIndex; }
  [[nodiscard]] static int destinationCount() { return 5; }
  [[nodiscard]] bool shown() const { return _shown; }
  void setShown(bool shown);

  // Selects a destination; out-of-range indexes are ignored.
  Q_INVOKABLE void goTo(int index);

  // "See all" on a home row: selects that group on the channels tab, then the
  // channels destination.
  Q_INVOKABLE void seeAll(const QString &groupKey);

  // Queues the start-up job, the update check, with TV mode on the
  // full-screen request, and the settings-reset notice when the preference
  // file had to be set aside, in that order; they run before the next event.
  // Only the first call in the process does anything.
  Q_INVOKABLE void setUp();

  // The merged channel list for the player page that playerRequested opens.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const;

  // Fed by ShellServices::attach. An update shows UpdateDialog in the window
  // of the item the controller belongs to (its parent), once per version.
  void setUpdateState(const ShellUpdateState &state);
  void setPendingChannel(const std::optional<QString> &key);
  void setMergedChannelKeys(const std::optional<QStringList> &keys);

  // Forgets that the process-wide set-up ran (tests only).
  static void resetSetUpForTests();

 signals:
  void currentIndexChanged();
  void shownChanged();
  // The player should open on the merged channel at `index`.
  void playerRequested(int index);
  // The window should go full screen (TV mode at start).
  void fullScreenRequested();
  // The user should be told once that the settings were reset.
  void settingsResetNoticeRequested();

 private:
  void schedulePendingChannel();

  int _currentIndex = 0;
  bool _shown = true;
  bool _attached = false;
  std::optional<int> _shownUpdateCode;
  std::optional<QString> _pendingKey;
  std::optional<QStringList> _mergedKeys;
};

}  // namespace solvane
