#include "app/shell/root_shell_controller.h"

#include <QQuickItem>
#include <QTimer>

#include "components/dialog_reply.h"
#include "core/detach.h"

namespace solvane {
namespace {

bool setUpDone = false;

}  // namespace

RootShellController::RootShellController(QObject *parent) : QObject(parent) {}

void RootShellController::setShown(bool shown) {
  if (_shown == shown) return;
  _shown = shown;
  emit shownChanged();
}

void RootShellController::goTo(int index) {
  if (index < 0 || index >= destinationCount() || index == _currentIndex) return;
  _currentIndex = index;
  emit currentIndexChanged();
}

void RootShellController::seeAll(const QString &groupKey) {
  ShellServices::current().selectGroup(groupKey);
  goTo(Channels);
}

void RootShellController::setUp() {
  if (!_attached) {
    _attached = true;
    ShellServices::current().attach(*this);
  }
  if (setUpDone) return;
  setUpDone = true;
  // Queued in order: each runs after the shell's first build, before the next
  // input event.
  QTimer::singleShot(0, this, [] { ShellServices::current().startStartupJob(); });
  QTimer::singleShot(0, this, [] { ShellServices::current().checkForUpdate(); });
  if (ShellServices::current().tvModeAtStart()) {
    QTimer::singleShot(0, this, [this] { emit fullScreenRequested(); });
  }
  QTimer::singleShot(0, this, [this] {
    if (ShellServices::current().takeSettingsResetNotice()) emit settingsResetNoticeRequested();
  });
}

void RootShellController::resetSetUpForTests() { setUpDone = false; }

void RootShellController::setUpdateState(const ShellUpdateState &state) {
  // Once per version: a new check that finds the version already shown (even
  // after states without an update in between) shows nothing.
  if (!state.versionCode || state.upToDate || state.versionCode == _shownUpdateCode) return;
  _shownUpdateCode = state.versionCode;
  const QVariantMap properties{{QStringLiteral("info"), state.info}};
  detach(showModuleDialog(qobject_cast<QQuickItem *>(parent()), QStringLiteral("UpdateDialog"), properties));
}

void RootShellController::setPendingChannel(const std::optional<QString> &key) {
  _pendingKey = key;
  schedulePendingChannel();
}

void RootShellController::setMergedChannelKeys(const std::optional<QStringList> &keys) {
  _mergedKeys = keys;
  schedulePendingChannel();
}

PlayerChannels RootShellController::playerChannels() const {
  return ShellServices::current().playerChannels();
}

void RootShellController::schedulePendingChannel() {
  if (!_pendingKey || !_mergedKeys) return;
  // After the current frame's work: clear the key, then open the player when
  // the channel exists and the shell is still the page on screen. Each change
  // of the list or the key registers a task; the first one for a key handles
  // it, and the index is taken from the latest list, the one playerChannels
  // gives.
  QTimer::singleShot(0, this, [this, key = *_pendingKey] {
    if (_pendingKey != key) return;
    _pendingKey.reset();
    ShellServices::current().clearPendingChannel();
    const int index = _mergedKeys ? static_cast<int>(_mergedKeys->indexOf(key)) : -1;
    if (index < 0 || !_shown) return;
    emit playerRequested(index);
  });
}

}  // namespace solvane
