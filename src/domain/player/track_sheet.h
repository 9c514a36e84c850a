#pragma once

// The playback settings sheet's contents: the option lists of its four
// choice sections, their labels, which option is current, and the sleep
// choices. Built from the player's reported tracks each time the sheet
// opens or a choice was applied.

#include "data/channels/channel_merge.h"
#include "media/media_player.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace solvane {

class AppLocalizations;

enum class SheetSectionKind { link, video, audio, subtitle };

struct SheetOption {
  QString id;  // a track id, or the link's position
  QString label;
  bool operator==(const SheetOption &) const = default;
};

struct SheetSection {
  SheetSectionKind kind;
  QString title;
  QList<SheetOption> options;
  int selected = -1;  // -1: none of the options is current
};

// "Link " number, its stored health word and, when probed with a picture,
// its height: "Link 2 · Working · 720p".
[[nodiscard]] QString linkLabel(const AppLocalizations &l10n, const StreamLink &link, int position);
// "Auto", else height and bitrate ("1080p · 4.5 Mbps"), else the title, else
// "Track " and the position.
[[nodiscard]] QString videoLabel(const AppLocalizations &l10n, const MediaTrack &track, int position);
// "Auto", "Off", else title and language, else "Track " and the position.
[[nodiscard]] QString audioLabel(const AppLocalizations &l10n, const MediaTrack &track, int position);

// Quality drops "no"; audio and subtitles drop "auto".
[[nodiscard]] QList<MediaTrack> qualityOptions(const TrackLists &tracks);
[[nodiscard]] QList<MediaTrack> audioOptions(const TrackLists &tracks);
[[nodiscard]] QList<MediaTrack> subtitleOptions(const TrackLists &tracks);

struct SheetContents {
  // Only sections with more than one option.
  std::vector<SheetSection> sections;
  // None of the four lists offers a choice: the grey "Quality: Auto" line.
  bool noChoice = false;
};

// `selected` are the tracks the engine reports as current.
[[nodiscard]] SheetContents sheetContents(const AppLocalizations &l10n, const StreamLinks &links,
                                          int currentLink, const TrackLists &tracks,
                                          const SelectedTracks &selected);

inline constexpr int kSleepChoices[] = {15, 30, 60, 90};

}  // namespace solvane
