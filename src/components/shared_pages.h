#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QVariantMap>

namespace solvane {

// The pages and dialogs that more than one screen opens: a screen asks for
// one here by its kind, and the navigation shell, which alone knows their
// types, makes it. A page goes onto the page stack; a dialog is made over
// `owner` (and goes with it), opened, and destroyed once closed.
//
//   SharedPages.open(SharedPages.CastSheet, page, { channel: channel })
class SharedPages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Kind {
    // Pages. Player: `channels` (a screen's playerChannels()), `index`, and
    // optionally `opener` (a PlayerOpener, told the last channel on close).
    Player,
    // `url`, `title`, `headers` (a map of request headers).
    FilePlayer,
    // `channel`: the merged channel of the first tile.
    Multiview,
    ChannelCheck,
    // The adult section's way in (the PIN first when one is set), asked
    // over `owner`.
    AdultSection,
    // Dialogs, opened through Dialogs.open. Each takes `channel` and
    // optionally `opener`, the item the focus goes back to (else the one
    // that had it); the cast sheet also `onStart`, called as casting starts.
    CastSheet,
    GuideMatch,
    // `channelValue` (a channel as the home rows give it) or `screen` and
    // `row`; `snackBar` for its messages; `tab`, the screen that owns what
    // its actions open.
    ChannelActions,
  };
  Q_ENUM(Kind)

  explicit SharedPages(QObject *parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE void open(solvane::SharedPages::Kind kind, QQuickItem *owner = nullptr,
                        const QVariantMap &properties = {}) {
    emit openRequested(kind, owner, properties);
  }

 signals:
  // Handled by the shell.
  void openRequested(solvane::SharedPages::Kind kind, QQuickItem *owner, const QVariantMap &properties);
};

}  // namespace solvane
