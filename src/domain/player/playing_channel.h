#pragma once

// The playing channel as the player page shows it, as one value: its name
// and place in the page's list, favourite and recording, and the now-and-next
// texts of its guide.

#include "data/channels/channel_merge.h"
#include "domain/guide/now_next.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace solvane {

class AppLocalizations;

class PlayingChannel {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString logo MEMBER logo CONSTANT)
  Q_PROPERTY(QString groupsLine MEMBER groupsLine CONSTANT)
  Q_PROPERTY(int number MEMBER number CONSTANT)
  Q_PROPERTY(int count MEMBER count CONSTANT)
  Q_PROPERTY(bool favorite MEMBER favorite CONSTANT)
  Q_PROPERTY(bool recording MEMBER recording CONSTANT)
  // Empty titles when absent; progress -1 when no bar is drawn.
  Q_PROPERTY(QString nowTitle MEMBER nowTitle CONSTANT)
  Q_PROPERTY(QString nowRange MEMBER nowRange CONSTANT)
  Q_PROPERTY(double nowProgress MEMBER nowProgress CONSTANT)
  Q_PROPERTY(QString nextTitle MEMBER nextTitle CONSTANT)
  Q_PROPERTY(QString nextRange MEMBER nextRange CONSTANT)
  Q_PROPERTY(QString nextStart MEMBER nextStart CONSTANT)
  Q_PROPERTY(bool hasNowNext MEMBER hasNowNext CONSTANT)

 public:
  QString name;
  QString logo;
  QString groupsLine;
  int number = 1;
  int count = 0;
  bool favorite = false;
  bool recording = false;
  QString nowTitle;
  QString nowRange;
  double nowProgress = -1;
  QString nextTitle;
  QString nextRange;
  QString nextStart;
  bool hasNowNext = false;

  bool operator==(const PlayingChannel &) const = default;
};

// What the page knows of the channel at `index` of its `count` channels.
struct PlayingChannelFacts {
  const MergedChannel *channel = nullptr;  // null before the page started
  int index = 0;
  int count = 0;
  bool favorite = false;
  bool recording = false;
  NowNext nowNext;
};

[[nodiscard]] PlayingChannel playingChannel(const PlayingChannelFacts &facts, const AppLocalizations &texts,
                                            const QDateTime &now);

}  // namespace solvane
