#pragma once

// The recording actions for QML: the player's record button and the
// programme sheet call these; the window asks before it closes while
// `recording`; catch-up playback and recorded files open the file player
// through `filePlayerRequested`, which the shell turns into a page.
//
//   const text = RecordingActions.recordNow(channel, linkIndex)   // the snack bar's text
//   RecordingActions.activeJobFor(channel) !== ""                  // the channel records

#include "domain/graph/provider_controller.h"
#include "domain/recordings/recordings_lists.h"

#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantMap>

namespace solvane {

class RecordingActions : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool recording READ recording NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit RecordingActions(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~RecordingActions() override;

  // Some job records now.
  [[nodiscard]] bool recording() const { return recording_; }

  // `channel` is a merged channel as the player's list carries it (the
  // channel itself, or a map with it under "channel"). Each returns the
  // localised snack-bar text, empty when nothing was done.
  Q_INVOKABLE QString recordNow(const QVariant &channel, int linkIndex);
  Q_INVOKABLE QString stopRecordingFor(const QVariant &channel);
  // `programme`: "title", "start" and "stop" (dates).
  Q_INVOKABLE QString scheduleRecording(const QVariant &channel, const QVariantMap &programme);
  // The id of the channel's running recording, empty when it records nothing.
  Q_INVOKABLE QString activeJobFor(const QVariant &channel);
  // Whether closing the window now would end a running recording.
  Q_INVOKABLE bool closingStopsRecording() const;
  // Opens the file player on a recorded file.
  Q_INVOKABLE void openFile(const QString &path);

 signals:
  void changed();
  // The shell pushes the file player page.
  void filePlayerRequested(const QString &url, const QString &title, const QVariantMap &headers);

 protected:
  void update() override;

 private:
  [[nodiscard]] QString localised(const QString &key);
  void relist();

  bool recording_ = false;
};

}  // namespace solvane
