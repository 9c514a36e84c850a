/*
 * Turns a channel's links and the engine's track lists into the sections of the settings sheet.
 * sheetContents() builds link, video, audio and subtitle sections in that order: it filters the
 * tracks, labels those left, looks for the current one among them, and finally drops sections
 * without a choice. Nothing is kept between calls, so the result is only as fresh as the lists
 * passed in.
 */
#include "domain/player/track_sheet.h"

#include "data/health/health_status.h"
#include "domain/health/health_labels.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace solvane {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The position is printed without adding 1. Quality keeps "auto" and the audio and subtitle lists
// keep "no", so when that entry comes first, the first real track already stands at 1.
QString trackNumber(const AppLocalizations &l10n, int position) {
  return l10n.format(QStringLiteral("playerTrackNumber"),
                     {{QStringLiteral("position"), QString::number(position)}});
}

QList<MediaTrack> without(const QList<MediaTrack> &list, const QString &id) {
  QList<MediaTrack> out;
  for (const auto &t : list) {
    if (t.id != id) out.append(t);
  }
  return out;
}

// The selected index refers to the filtered list, as does the position given to the label. It
// stays -1 when the current id is not in that list, for example when the engine reports "auto" for
// audio, which audioOptions() has removed. Should an id occur twice, the later one is selected.
template <class Label>
SheetSection trackSection(SheetSectionKind kind, const QString &title, const QList<MediaTrack> &options,
                          const QString &current, Label label) {
  SheetSection s{kind, title, {}, -1};
  for (int i = 0; i < options.size(); ++i) {
    const MediaTrack &t = options[i];
    s.options.append({t.id, label(t, i)});
    if (t.id == current) s.selected = i;
  }
  return s;
}

}  // namespace

QString linkLabel(const AppLocalizations &l10n, const StreamLink &link, int position) {
  QString out = l10n.format(QStringLiteral("playerLinkChip"),
                            {{QStringLiteral("number"), QString::number(position + 1)}});
  out += kSeparator + healthStatusLabel(l10n, link.status());
  // Health and its height are both optional, so each is tested before it is read; a height of 0
  // adds nothing.
  if (link.health && link.health->height && *link.health->height > 0) {
    out += kSeparator + QString::number(*link.health->height) + QLatin1Char('p');
  }
  return out;
}

QString videoLabel(const AppLocalizations &l10n, const MediaTrack &track, int position) {
  if (track.id == QLatin1String("auto")) return l10n.text(QStringLiteral("playerTrackAuto"));
  QStringList parts;
  if (track.height > 0) parts << QString::number(track.height) + QLatin1Char('p');
  if (track.bitrate > 0) {
    // 4,500,000 gives "4.5 Mbps", with one decimal.
    parts << QString::number(static_cast<double>(track.bitrate) / 1'000'000.0, 'f', 1) +
                 QStringLiteral(" Mbps");
  }
  // The title counts only when both height and bitrate are missing.
  if (!parts.isEmpty()) return parts.join(kSeparator);
  if (!track.title.isEmpty()) return track.title;
  return trackNumber(l10n, position);
}

// Also labels the subtitle tracks, whose "no" entry reads as off.
QString audioLabel(const AppLocalizations &l10n, const MediaTrack &track, int position) {
  if (track.id == QLatin1String("auto")) return l10n.text(QStringLiteral("playerTrackAuto"));
  if (track.id == QLatin1String("no")) return l10n.text(QStringLiteral("playerTrackOff"));
  QStringList parts;
  if (!track.title.isEmpty()) parts << track.title;
  if (!track.language.isEmpty()) parts << track.language;
  const QString text = parts.join(kSeparator);
  return text.isEmpty() ? trackNumber(l10n, position) : text;
}

QList<MediaTrack> qualityOptions(const TrackLists &tracks) {
  return without(tracks.video, QStringLiteral("no"));
}
QList<MediaTrack> audioOptions(const TrackLists &tracks) {
  return without(tracks.audio, QStringLiteral("auto"));
}
QList<MediaTrack> subtitleOptions(const TrackLists &tracks) {
  return without(tracks.subtitle, QStringLiteral("auto"));
}

SheetContents sheetContents(const AppLocalizations &l10n, const StreamLinks &links, int currentLink,
                            const TrackLists &tracks, const SelectedTracks &selected) {
  SheetContents out;
  SheetSection link{SheetSectionKind::link, l10n.text(QStringLiteral("playerStreamLink")), {}, -1};
  for (int i = 0; i < static_cast<int>(links.size()); ++i) {
    // Links have no track id here, so the option's id is the link's index from 0, while its label
    // counts from 1.
    link.options.append({QString::number(i), linkLabel(l10n, links[static_cast<std::size_t>(i)], i)});
  }
  // An index outside the list, such as -1 or any index with no links, marks no option as current.
  link.selected = currentLink >= 0 && currentLink < link.options.size() ? currentLink : -1;
  const auto audioLike = [&](const MediaTrack &t, int i) { return audioLabel(l10n, t, i); };
  const auto video = [&](const MediaTrack &t, int i) { return videoLabel(l10n, t, i); };
  std::vector<SheetSection> all;
  all.push_back(std::move(link));
  all.push_back(trackSection(SheetSectionKind::video, l10n.text(QStringLiteral("playerQuality")),
                             qualityOptions(tracks), selected.video, video));
  all.push_back(trackSection(SheetSectionKind::audio, l10n.text(QStringLiteral("playerAudio")),
                             audioOptions(tracks), selected.audio, audioLike));
  all.push_back(trackSection(SheetSectionKind::subtitle, l10n.text(QStringLiteral("playerSubtitles")),
                             subtitleOptions(tracks), selected.subtitle, audioLike));
  for (auto &s : all) {
    // "auto" plus one video track makes two options and is shown; a subtitle list holding just
    // "no" is dropped. The sections are moved out, so the local list must not be read after this
    // loop.
    if (s.options.size() > 1) out.sections.push_back(std::move(s));
  }
  out.noChoice = out.sections.empty();
  return out;
}

}  // namespace solvane
