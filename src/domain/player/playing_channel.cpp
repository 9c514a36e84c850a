/*
 * Builds the player page's channel value from the facts and the time passed in, keeping no state.
 * The channel part and the guide part are filled separately, so a null channel leaves name, logo
 * and groups empty while number, count and guide texts are still set.
 */
#include "domain/player/playing_channel.h"

#include "domain/channels/channel_filter.h"
#include "domain/channels/group_names.h"
#include "domain/player/player_overlays.h"
#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"

namespace solvane {

PlayingChannel playingChannel(const PlayingChannelFacts &facts, const AppLocalizations &texts,
                              const QDateTime &now) {
  PlayingChannel out;
  // The index counts from 0 and the shown number from 1.
  out.number = facts.index + 1;
  out.count = facts.count;
  if (const MergedChannel *c = facts.channel) {
    out.name = c->name;
    out.logo = c->logo.value_or(QString());
    if (c->groups) {
      QStringList names;
      for (const auto &g : groupsOf(*c)) names << groupDisplayName(texts, g);
      out.groupsLine = names.join(QStringLiteral(" · "));
    }
    out.favorite = facts.favorite;
    out.recording = facts.recording;
  }
  const Language language = texts.language();
  if (const auto &current = facts.nowNext.current) {
    out.nowTitle = current->title;
    out.nowRange = timeRangeText(language, current->start, current->stop);
    // Under one second the default of -1 stays and no bar is drawn; programmeProgress() would give
    // 0, an empty bar.
    if (current->start.secsTo(current->stop) >= 1)
      out.nowProgress = programmeProgress(current->start, current->stop, now);
  }
  if (const auto &next = facts.nowNext.next) {
    out.nextTitle = next->title;
    out.nextRange = timeRangeText(language, next->start, next->stop);
    out.nextStart = hmText(language, next->start);
  }
  out.hasNowNext = facts.nowNext.current || facts.nowNext.next;
  return out;
}

}  // namespace solvane
