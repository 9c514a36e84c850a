// The player layer and the failover rules on real libmpv, against streams
// that ffmpeg made and the loopback server serves.

#include "media/mpv_player.h"
#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/channels/channel_merge.h"
#include "domain/player/channel_playback.h"
#include "domain/player/track_sheet.h"
#include "features/player/fake_parts.h"
#include "features/player/real_playback.h"
#include "features/player/test_media.h"
#include "l10n/app_localizations.h"
#include "media/mpv_names.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <mpv/client.h>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

PlayerOptions headless() { return test::headlessOptions(); }

// Blocks until `client` receives an end-file event, or `timeout` passes.
bool endFileSeen(mpv_handle *client, std::chrono::milliseconds timeout) {
  // The wait is recomputed from the deadline on each pass, so unrelated events cannot stretch it:
  // with 19,500 ms left, mpv is asked to wait 19.5 s. mpv takes a negative timeout as "forever",
  // but the remaining time of an expired deadline is 0.
  QDeadlineTimer deadline(timeout);
  while (!deadline.hasExpired()) {
    // Never null: when the time runs out mpv returns an event of type none, and the loop condition
    // then ends the wait.
    const mpv_event *event = mpv_wait_event(client, static_cast<double>(deadline.remainingTime()) / 1000.0);
    if (event->event_id == MPV_EVENT_END_FILE) return true;
  }
  return false;
}

// Each test gets a fresh server, so the routes and recorded requests of one test never show up in
// another. Players are locals of the test bodies and are gone before the server is.
class MpvPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TestMedia::get().serve(server); }
  test::HttpServer server;
};

// perKind is the number of real tracks of each kind. With the two fixed entries in front, the
// two-variant HLS must list 2 + 2 = 4 video and 4 audio entries, the plain files 2 + 1 = 3.
TEST_F(MpvPlayerTest, PlaysEveryStreamKindWithTrackListsHeadedByAutoAndNo) {
  // The HLS variants appear as one video and one audio track each.
  for (const auto &[path, perKind] :
       {std::pair{"/hls/master.m3u8", 2}, std::pair{"/clip.ts", 1}, std::pair{"/clip.mp4", 1}}) {
    SCOPED_TRACE(path);
    MpvPlayer player(headless());
    ASSERT_TRUE(player.valid());
    QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
    VideoParams video;
    AudioParams audio;
    // Connected before open(), so the first parameters cannot be missed.
    QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { video = v; });
    QObject::connect(&player, &MediaPlayer::audioParamsChanged, [&](AudioParams a) { audio = a; });
    player.open(server.url(QString::fromLatin1(path)).toString(), {});
    // Picture and sound report their parameters in separate signals, so the track lists are read
    // only after both have arrived.
    ASSERT_TRUE(test::waitUntil([&] { return video.width > 0 && audio.sampleRate > 0; }, 20s));
    EXPECT_TRUE(test::waitUntil([&] { return player.playing() && !player.buffering(); }));
    EXPECT_EQ(audio.sampleRate, 44100);
    const TrackLists tracks = player.tracks();
    // The subtitle list is held to the same two leading entries, but its full size is not checked.
    // The size assertion comes first because the next lines index into the list.
    for (const auto *list : {&tracks.video, &tracks.audio, &tracks.subtitle}) {
      ASSERT_GE(list->size(), 2);
      EXPECT_EQ((*list)[0].id, "auto");
      EXPECT_EQ((*list)[1].id, "no");
    }
    EXPECT_EQ(tracks.video.size(), 2 + perKind);
    EXPECT_EQ(tracks.audio.size(), 2 + perKind);
    EXPECT_EQ(errors.count(), 0);
  }
}

TEST_F(MpvPlayerTest, AStreamPlaysOnSilentlyWhenNoSoundOutputOpens) {
  // A file output into a folder that does not exist: the one output there
  // is fails to open, as on a machine without a sound device.
  PlayerOptions options = headless();
  // The pcm output writes to a file. Its path lies in the subfolder "none", which is never
  // created, so opening it fails whatever sound devices the machine has.
  options.audioOutput = QStringLiteral("pcm");
  MpvPlayer player(options);
  QTemporaryDir dir;
  // Set before open(), because the engine opens its sound output only once a stream has audio to
  // play.
  ASSERT_TRUE(
      player.setStringProperty(QStringLiteral("ao-pcm-file"), dir.filePath(QStringLiteral("none/out.wav"))));
  QStringList errors;
  bool started = false;
  bool ended = false;
  QObject::connect(&player, &MediaPlayer::errorOccurred, [&](const QString &m) { errors << m; });
  QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { started = v.width > 0; });
  QObject::connect(&player, &MediaPlayer::endReached, [&] { ended = true; });
  player.open(server.url(QStringLiteral("/clip.ts")).toString(), {});
  ASSERT_TRUE(test::waitUntil([&] { return started; }, 20s));
  // Waiting for an error as well ends the wait at once when the stream fails, instead of after the
  // full 30 s; the checks below then tell the two outcomes apart.
  ASSERT_TRUE(test::waitUntil([&] { return ended || !errors.isEmpty(); }, 30s));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MpvPlayerTest, AddedDemuxerOptionsKeepTheProtocolAllowList) {
  MpvPlayer player(headless());
  // The options go in before open() and are read back after the stream has started, so the test
  // covers both the stored text and an HTTP stream that really plays with it.
  ASSERT_TRUE(
      player.addDemuxerOptions(QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5")));
  bool started = false;
  QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { started = v.width > 0; });
  player.open(server.url(QStringLiteral("/clip.ts")).toString(), {});
  ASSERT_TRUE(test::waitUntil([&] { return started; }, 20s));
  const QString options = player.stringProperty(QString::fromLatin1(mpvname::kDemuxerLavfOptions));
  // The allow list contains commas, which also separate one option from the next, so the engine
  // may print it in brackets, in quotes or bare. All three spellings carry the same protocols in
  // the same order.
  EXPECT_TRUE(
      options.contains(QStringLiteral("protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]")) ||
      options.contains(
          QStringLiteral("protocol_whitelist=\"udp,rtp,tcp,tls,data,file,http,https,crypto\"")) ||
      options.contains(QStringLiteral("protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto")))
      << options.toStdString();
  EXPECT_TRUE(options.contains(QStringLiteral("reconnect_delay_max=5"))) << options.toStdString();
}

TEST_F(MpvPlayerTest, FailsOverFromA404AndAStalledLinkToAGoodHls) {
  // The first link fails with an HTTP status, this one without: the request is taken and then the
  // data stops. Leaving it therefore cannot depend on a 404, and the wait below is generous for
  // that reason.
  server.route("/stalled.m3u8", test::Reply{.body = QByteArray(4096, '#'), .stallAfter = 0});
  MergedChannelList list;
  {
    auto m = std::make_shared<MergedChannel>();
    m->key = "k";
    m->name = "K";
    // The order here is the order of failover, and linkIndex() counts from 0, so playing the good
    // HLS means index 2.
    for (const char *p : {"/missing.m3u8", "/stalled.m3u8", "/hls/master.m3u8"}) {
      Channel row;
      row.setUrl(server.url(QString::fromLatin1(p)).toString());
      row.referrer = QStringLiteral("https://example.org/page");
      m->links.push_back({std::make_shared<const Channel>(row), nullptr});
    }
    list.push_back(m);
  }
  test::RealPlayback rig(list, 0);
  ChannelPlayback &playback = rig.playback;
  const std::shared_ptr<test::FakeFinder> &finder = rig.finder;
  playback.start();
  ASSERT_TRUE(test::waitUntil([&] { return playback.started(); }, 60s));
  EXPECT_EQ(playback.linkIndex(), 2);
  // The search for other links must not have run while the channel still had an untried link of
  // its own.
  EXPECT_EQ(finder->runs, 0);
  EXPECT_FALSE(playback.failed());

  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/missing.m3u8");
  // Checks the first request and the one after two failovers, so headers sent only with the first
  // open would be caught.
  for (const auto &r : {requests.front(), server.requestsTo("/hls/master.m3u8").at(0)}) {
    EXPECT_EQ(r.header("User-Agent"), QByteArray(kHttpUserAgent)) << r.path.toStdString();
    EXPECT_EQ(r.header("Referer"), "https://example.org/page") << r.path.toStdString();
  }
  // Shows that the stalled link was tried and not skipped on the way to the third.
  EXPECT_FALSE(server.requestsTo("/stalled.m3u8").empty());
}

// The merge keeps a link another channel has too, so failover reaches it.
TEST_F(MpvPlayerTest, FailsOverToALinkThatAnotherChannelHasToo) {
  const auto row = [&](const char *name, const char *path) {
    Channel c;
    c.setName(QString::fromLatin1(name));
    c.setUrl(server.url(QString::fromLatin1(path)).toString());
    return c;
  };
  // Three rows become two channels: A with one link, and B with two, because both its rows share a
  // name. The good URL is then in A and in B, and must not be dropped from B as a duplicate.
  const MergedChannelList list =
      mergeChannels(std::vector<Channel>{row("A", "/hls/master.m3u8"), row("B", "/missing.m3u8"),
                                         row("B", "/hls/master.m3u8")},
                    HealthByUrl{});
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[1]->links.size(), 2u);
  test::RealPlayback rig(list, 1);
  ChannelPlayback &playback = rig.playback;
  const std::shared_ptr<test::FakeFinder> &finder = rig.finder;
  playback.start();
  // Failure also ends the wait, so a channel that runs out of links is reported without waiting
  // out the 60 s.
  ASSERT_TRUE(test::waitUntil([&] { return playback.started() || playback.failed(); }, 60s));
  EXPECT_TRUE(playback.started());
  EXPECT_EQ(playback.linkIndex(), 1);
  EXPECT_EQ(finder->runs, 0);
  // Without this, starting directly on the second link would pass as a failover.
  EXPECT_FALSE(server.requestsTo("/missing.m3u8").empty());
}

TEST_F(MpvPlayerTest, RefusesLocalFilesAndEngineProtocolsAndStillPlaysHttp) {
  test::TempDir home;
  // Redirected before the player exists, because the log is read back from this folder at the end
  // of the test.
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  // Each of these would play if it reached the engine.
  const QString clip = test::TestMedia::get().path(QStringLiteral("clip.ts"));
  QFile list(home.file(QStringLiteral("list.m3u")));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // The playlist is a local file, but its entry is an HTTP address that would play. A refusal
  // therefore concerns the file itself and not what it points to.
  list.write("#EXTM3U\n#EXTINF:-1,Clip\n" + server.url(QStringLiteral("/clip.ts")).toString().toUtf8() +
             "\n");
  list.close();
  const QString refused[] = {
      QUrl::fromLocalFile(clip).toString(),
      clip,
      QStringLiteral("edl://") + clip,
      QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25"),
      QUrl::fromLocalFile(list.fileName()).toString(),
      QStringLiteral("rtmp://me:pw@tv.example/live/me/pw/1?token=t1"),
  };

  MpvPlayer player(headless());
  QStringList errors;
  bool started = false;
  QObject::connect(&player, &MediaPlayer::errorOccurred, [&](const QString &m) { errors << m; });
  QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { started = v.width > 0; });
  // One player takes all the links in turn, so the HTTP stream after the loop also shows that
  // refusals leave it usable.
  for (const QString &url : refused) {
    SCOPED_TRACE(url.toStdString());
    errors.clear();
    player.open(url, {});
    EXPECT_TRUE(errors.isEmpty());  // reported after open() returns
    ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.first().contains(QStringLiteral("not available"))) << errors.first().toStdString();
    // Failure wording matters here: the message has to be of the kind that a failed load also
    // gives in AFailedOpenReportsAnErrorWordAndEndsBuffering.
    EXPECT_TRUE(isFailureMessage(errors.first()));
    // No loadfile went out: the engine has no file.
    EXPECT_EQ(player.stringProperty(QStringLiteral("path")), QString());
    EXPECT_FALSE(player.playing());
  }
  errors.clear();
  player.open(server.url(QStringLiteral("/clip.ts")).toString(), {});
  ASSERT_TRUE(test::waitUntil([&] { return started && player.playing(); }, 20s));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(server.requestsTo("/clip.ts").empty());

  QFile log(home.file(QStringLiteral("tovin.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // One line for each refused link, six in all, and none for the HTTP stream that played.
  EXPECT_EQ(text.count(QStringLiteral("player: refused a link")), std::size(refused)) << text.toStdString();
  // The user info, the path parts that repeat the user name and password, and the token value are
  // masked, while the host, "live" and "1" stay readable.
  EXPECT_TRUE(text.contains(QStringLiteral("rtmp://***@tv.example/live/***/***/1?token=***")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("t1")));
  // Both settings are global to the process, so they are put back before the temporary folder
  // disappears and another test logs.
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
}

TEST_F(MpvPlayerTest, ARefusedLinkFailsOverToTheNextLink) {
  MergedChannelList list;
  {
    auto m = std::make_shared<MergedChannel>();
    m->key = "k";
    m->name = "K";
    // Two links that the player refuses by itself come before one that plays. Reaching index 2
    // shows that a refusal moves playback on just as a failed load does.
    for (const QString &url :
         {QUrl::fromLocalFile(test::TestMedia::get().path(QStringLiteral("clip.ts"))).toString(),
          QStringLiteral("av://lavfi:testsrc"), server.url(QStringLiteral("/clip.ts")).toString()}) {
      Channel row;
      row.setUrl(url);
      m->links.push_back({std::make_shared<const Channel>(row), nullptr});
    }
    list.push_back(m);
  }
  test::RealPlayback rig(list, 0);
  ChannelPlayback &playback = rig.playback;
  const std::shared_ptr<test::FakeFinder> &finder = rig.finder;
  playback.start();
  ASSERT_TRUE(test::waitUntil([&] { return playback.started(); }, 30s));
  EXPECT_EQ(playback.linkIndex(), 2);
  EXPECT_EQ(finder->runs, 0);
}

TEST_F(MpvPlayerTest, ErrorsOfAReplacedStreamAreDropped) {
  MpvPlayer player(headless());
  QStringList errors;
  bool started = false;
  QObject::connect(&player, &MediaPlayer::errorOccurred, [&](const QString &m) { errors << m; });
  QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { started = v.width > 0; });
  // The 404 and its failed end are in mpv's queue, not yet read, when the
  // second open goes out: they belong to the stream it replaces. A second
  // client of the same engine sees each event when the player's queue gets
  // it; the event loop stays still meanwhile, so the player reads nothing.
  mpv_handle *observer = mpv_create_client(player.core()->handle(), "observer");
  ASSERT_NE(observer, nullptr);
  player.open(server.url(QStringLiteral("/missing.ts")).toString(), {});
  // This blocks inside mpv and not in Qt's event loop, which is what keeps the player from reading
  // its own queue.
  EXPECT_TRUE(endFileSeen(observer, 20s)) << "the 404's end of file";
  // Detaches only this client; the engine lives on through the player's own handle.
  mpv_destroy(observer);
  player.open(server.url(QStringLiteral("/clip.ts")).toString(), {});
  // Here the event loop runs again and the player reads the old failure together with the new
  // stream's events. Only the new stream may show.
  ASSERT_TRUE(test::waitUntil([&] { return started; }, 20s));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  // Proves that the first stream was really requested, so there was a failure to drop.
  EXPECT_FALSE(server.requestsTo("/missing.ts").empty());
}

TEST_F(MpvPlayerTest, AFailedOpenReportsAnErrorWordAndEndsBuffering) {
  MpvPlayer player(headless());
  QStringList errors;
  QObject::connect(&player, &MediaPlayer::errorOccurred, [&](const QString &m) { errors << m; });
  player.open(server.url(QStringLiteral("/missing.ts")).toString(), {});
  // The messages are joined because the one with "loading failed" need not be the first; the first
  // must still count as a failure by itself.
  ASSERT_TRUE(
      test::waitUntil([&] { return errors.join(' ').contains(QStringLiteral("loading failed")); }, 20s));
  EXPECT_TRUE(isFailureMessage(errors.first())) << errors.first().toStdString();
  EXPECT_FALSE(player.buffering());
  EXPECT_FALSE(player.playing());
}

TEST_F(MpvPlayerTest, TeardownWhileAStreamStallsDoesNotWait) {
  server.route("/stalled.ts", test::Reply{.body = QByteArray(1 << 20, '\0'), .stallAfter = 1024});
  auto player = std::make_unique<MpvPlayer>(headless());
  player->open(server.url(QStringLiteral("/stalled.ts")).toString(), {});
  // Waits for the request to reach the server, so that the player is destroyed while the engine is
  // busy with a stream that stops after 1024 bytes.
  ASSERT_TRUE(test::waitUntil([&] { return !server.requestsTo("/stalled.ts").empty(); }));
  player.reset();  // the handle goes away on a background thread
  SUCCEED();
}

TEST_F(MpvPlayerTest, TheSheetShowsTheTrackTheEngineTookNotTheOneAskedFor) {
  MpvPlayer player(headless());
  // On a loaded machine the 6 s clip can end while the tracks switch; at its
  // end it stays loaded, with its track lists.
  player.setStringProperty(QString::fromLatin1(mpvname::kKeepOpen), QStringLiteral("yes"));
  // Tracks are chosen only once both lists are complete: two fixed entries and two variants make
  // 4.
  player.open(server.url(QStringLiteral("/hls/master.m3u8")).toString(), {});
  ASSERT_TRUE(test::waitUntil(
      [&] { return player.tracks().video.size() == 4 && player.tracks().audio.size() == 4; }, 20s));
  const auto &en = AppLocalizations::forLanguage(Language::en);
  // Built anew from the player's current state on each call, so a section fetched after a wait
  // reflects the engine's latest answer.
  const auto sheet = [&] { return sheetContents(en, {}, 0, player.tracks(), player.selectedTracks()); };
  const auto section = [&](SheetSectionKind kind) {
    for (const auto &s : sheet().sections) {
      if (s.kind == kind) return s;
    }
    // A kind that is absent comes back empty with selected at -1, so the check for at least 0
    // fails before an option is looked up.
    return SheetSection{kind, {}, {}, -1};
  };
  // The variants' picture heights come from the engine.
  for (const auto &o : section(SheetSectionKind::video).options.mid(1)) {
    EXPECT_TRUE(o.label.endsWith(QLatin1Char('p'))) << o.label.toStdString();
  }

  player.setTrack(TrackKind::video, QStringLiteral("2"));
  // setTrack() only asks. The choice counts once the engine reports it, so the test polls
  // selectedTracks() before it reads the sheet.
  ASSERT_TRUE(test::waitUntil([&] { return player.selectedTracks().video == "2"; }));
  const SheetSection video = section(SheetSectionKind::video);
  ASSERT_GE(video.selected, 0);
  EXPECT_EQ(video.options.at(video.selected).id, "2");

  // A track the stream does not have: requests run in order, so once the
  // video choice after it is taken, the engine has answered the audio one.
  // It may go on reporting the refused number; the sheet then shows what
  // the engine reports and never the refused track as chosen.
  player.setTrack(TrackKind::audio, QStringLiteral("9"));
  player.setTrack(TrackKind::video, QStringLiteral("1"));
  ASSERT_TRUE(test::waitUntil([&] { return player.selectedTracks().video == "1"; }));
  const QString audio = player.selectedTracks().audio;
  const SheetSection audioSection = section(SheetSectionKind::audio);
  // An option is marked exactly when its id is the one the engine reports. If that is "1", the
  // option with id "1" must be the selected one; if it is still "9", no option matches and none
  // may be marked.
  for (int i = 0; i < audioSection.options.size(); ++i) {
    EXPECT_EQ(i == audioSection.selected, audioSection.options[i].id == audio) << i;
  }
}

}  // namespace
}  // namespace solvane
