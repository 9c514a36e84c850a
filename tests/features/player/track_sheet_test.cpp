// The playback settings sheet's labels and sections in English.

#include "domain/player/track_sheet.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

const AppLocalizations &en() { return AppLocalizations::forLanguage(Language::en); }

// An empty status leaves health null, which stands for a link that was never checked; height has
// no effect then. With a status, the health record carries the url read back from the row, so the
// two agree.
StreamLink link(std::optional<QString> status, OptInt height = {}) {
  Channel row;
  row.setUrl(QStringLiteral("http://s/1"));
  StreamLink l{std::make_shared<const Channel>(row), nullptr};
  if (status) {
    auto h = std::make_shared<StreamHealthData>();
    h->url = row.url().toString();
    h->status = *status;
    h->height = height;
    l.health = h;
  }
  return l;
}

MediaTrack track(const QString &id, const QString &title = {}, const QString &lang = {},
                 std::int64_t height = 0, std::int64_t bitrate = 0) {
  return MediaTrack{id, title, lang, {}, height, bitrate};
}

// Puts the two pseudo tracks "auto" and "no" before the given ones in each list, so the first real
// track sits at index 2 of the list and a list with no real track still holds two entries.
TrackLists withPseudoTracks(QList<MediaTrack> video, QList<MediaTrack> audio, QList<MediaTrack> subs) {
  TrackLists t;
  for (auto *l : {&t.video, &t.audio, &t.subtitle}) *l = {track("auto"), track("no")};
  t.video += video;
  t.audio += audio;
  t.subtitle += subs;
  return t;
}

TEST(TrackSheet, Labels) {
  // The index passed in counts from zero and the label from one: index 1 gives "Link 2".
  EXPECT_EQ(linkLabel(en(), link("ok", 720), 1), "Link 2 · Working · 720p");
  EXPECT_EQ(linkLabel(en(), link("dead", 0), 0), "Link 1 · Not working");
  EXPECT_EQ(linkLabel(en(), link(std::nullopt), 2), "Link 3 · Not checked yet");

  struct Case {
    MediaTrack track;
    int position;
    const char *video;
    const char *audio;
  };
  // The video label prefers height and bitrate over the title, while the audio label uses only
  // title and language. Bitrates round to one decimal: 4,560,000 gives "4.6 Mbps". With nothing to
  // show, both fall back to the position, not the id: track "6" at position 2 is "Track 2". Only
  // the audio label knows "no" as "Off".
  const Case cases[] = {
      {track("auto"), 0, "Auto", "Auto"},
      {track("no"), 0, "Track 0", "Off"},
      {track("1", "Main", {}, 1080, 4'500'000), 1, "1080p · 4.5 Mbps", "Main"},
      {track("2", {}, {}, 0, 4'560'000), 2, "4.6 Mbps", "Track 2"},
      {track("3", {}, {}, 720), 3, "720p", "Track 3"},
      {track("4", "Director", "eng"), 1, "Director", "Director · eng"},
      {track("5", {}, "heb"), 2, "Track 2", "heb"},
      {track("6"), 2, "Track 2", "Track 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.track.id.toStdString());
    // The expected texts hold a middle dot, which is more than one byte in UTF-8, so they are
    // decoded explicitly.
    EXPECT_EQ(videoLabel(en(), c.track, c.position), QString::fromUtf8(c.video));
    EXPECT_EQ(audioLabel(en(), c.track, c.position), QString::fromUtf8(c.audio));
  }
}

TEST(TrackSheet, SectionsWithOneOptionOrNoneAreLeftOut) {
  // One link, one video and one audio track, no subtitles.
  const auto tracks = withPseudoTracks({track("1", {}, {}, 720)}, {track("1")}, {});
  auto sheet = sheetContents(en(), {link("ok")}, 0, tracks, SelectedTracks{"1", "1", "no"});
  EXPECT_FALSE(sheet.noChoice);
  // The lone link and the subtitles, left with "Off" alone, get no section. One real track is
  // enough for video and audio, since "Auto" or "Off" is the second option.
  ASSERT_EQ(sheet.sections.size(), 2u);
  const SheetSection &quality = sheet.sections[0];
  EXPECT_EQ(quality.kind, SheetSectionKind::video);
  EXPECT_EQ(quality.title, "Quality");
  EXPECT_EQ(quality.options, (QList<SheetOption>{{"auto", "Auto"}, {"1", "720p"}}));
  // The selection is an index into the options, not a track id.
  EXPECT_EQ(quality.selected, 1);
  const SheetSection &audio = sheet.sections[1];
  EXPECT_EQ(audio.title, "Audio");
  EXPECT_EQ(audio.options, (QList<SheetOption>{{"no", "Off"}, {"1", "Track 1"}}));

  // Before the tracks are known, with one link: only the no-choice line.
  sheet = sheetContents(en(), {link("ok")}, 0, withPseudoTracks({}, {}, {}), {});
  EXPECT_TRUE(sheet.sections.empty());
  EXPECT_TRUE(sheet.noChoice);

  // Two links and subtitles: the current link and the reported subtitle track.
  sheet = sheetContents(en(), {link("ok", 1080), link(std::nullopt)}, 1,
                        withPseudoTracks({}, {}, {track("1", "English", "eng"), track("2")}),
                        SelectedTracks{"no", "no", "2"});
  // Video and audio hold no real track here, so each is down to a single option and drops out.
  ASSERT_EQ(sheet.sections.size(), 2u);
  EXPECT_EQ(sheet.sections[0].title, "Stream link");
  EXPECT_EQ(sheet.sections[0].options.at(1).label, "Link 2 · Not checked yet");
  EXPECT_EQ(sheet.sections[0].selected, 1);
  EXPECT_EQ(sheet.sections[1].title, "Subtitles");
  EXPECT_EQ(sheet.sections[1].options,
            (QList<SheetOption>{{"no", "Off"}, {"1", "English · eng"}, {"2", "Track 2"}}));
  // Track id "2" is at index 2, after "Off" at 0 and track "1" at 1.
  EXPECT_EQ(sheet.sections[1].selected, 2);
}

}  // namespace
}  // namespace solvane
