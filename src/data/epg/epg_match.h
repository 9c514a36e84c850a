#pragma once

// Linking merged channels to stored guide channels by exact lookups: a
// manual choice first, then tvg ids, then names with built-in and catalogue
// aliases and looser name keys.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace solvane {

// Lower-cased tvg id without "@..." -> extra names.
[[nodiscard]] const QHash<QString, QStringList> &builtInEpgAliases();
// Words dropped from the loose name key.
[[nodiscard]] const QStringList &epgStopWords();

// At most two keys, the plain name key first; keys of one character are left out.
[[nodiscard]] QStringList epgNameKeys(const QString &name);

struct EpgIndex {
  QHash<QString, QString> ids;    // lower-cased guide channel id -> id
  QHash<QString, QString> names;  // name key -> id
  int channelCount = 0;

  // From the guide channels in stored order; the first channel that gives a key owns it.
  [[nodiscard]] static EpgIndex build(const std::vector<EpgChannel> &channels);
  [[nodiscard]] bool empty() const { return channelCount == 0; }
};

// Lower-cased tvg id -> the catalogue's name, then its alternative names.
using ChannelAliases = QHash<QString, QStringList>;
// Channel key -> guide channel id ("" = the user chose no guide).
using EpgOverrides = QHash<QString, QString>;

// The guide channel id, the empty text (manually none) or absent.
[[nodiscard]] std::optional<QString> matchEpgChannel(const MergedChannel &channel, const EpgIndex &index,
                                                     const ChannelAliases &aliases,
                                                     const EpgOverrides &overrides);

}  // namespace solvane
