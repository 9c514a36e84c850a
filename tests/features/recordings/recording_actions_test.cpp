/*
 * Checks the bridge that QML uses for recordings, on a real service and provider scope but without
 * a window. The first test follows one recording from the request through the first bytes to the
 * finished job, comparing the bridge's answers with the engine's state. The second asks for a
 * catch-up and listens for the signal that opens the file player. The bridge's replies come at
 * once while the recording state changes later, so state is polled with a time limit.
 */
#include "features/recordings/recording_actions_bridge.h"

#include "data/channels/channel_merge.h"
#include "domain/guide/catchup_player.h"
#include "domain/recordings/recording_service.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// What the player's record button and the window's close question rely on,
// over the real service recording an endless loopback body.
TEST(RecordingActionsForQml, RecordStopAndTheCloseQuestion) {
  test::HttpServer server;
  // The body is 64 packets of 188 bytes, 12032 in all, sent as four pieces of 3008 bytes with 20
  // ms between them, and then again without end.
  server.route(
      "/live.ts",
      test::Reply{
          .body = QByteArray(188 * 64, '\x47'), .pieceSize = 188 * 16, .piecePause = 20ms, .endless = true});
  QTemporaryDir dir;
  // The lambda holds the temporary folder by reference, so the folder must outlive the service; it
  // is declared first and so destroyed last.
  auto service =
      std::make_shared<RecordingService>([&] { return recordingsDir(dir.filePath("Recordings")); });
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      recordingServiceProvider.overrideWithValue(service),
  });
  (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
  auto channel = std::make_shared<MergedChannel>(MergedChannel{.key = "news", .name = "News"});
  // Link 0 points to a path the server has no route for, link 1 to the live stream. A recording of
  // the wrong link would therefore not get the stream.
  for (const char *path : {"/gone.ts", "/live.ts"}) {
    auto row = std::make_shared<Channel>();
    row->setUrl(server.url(path).toString());
    channel->links.push_back(StreamLink{.channel = row});
  }
  const QVariant asQml = QVariant::fromValue(MergedChannelPtr(channel));
  RecordingActions actions(&scope, nullptr);

  // Before the service runs nothing is recorded, and closing asks nothing.
  EXPECT_EQ(actions.recordNow(asQml, 1), "Recording started. Closing the app stops the recording.");
  // The message alone does not prove a recording: recordNow has just given the same text as it
  // does later with the service running.
  EXPECT_FALSE(actions.closingStopsRecording());
  test::await(service->init());

  // Here the channel comes wrapped in a map. The links are numbered 0 and 1, so 5 is out of range
  // and the answer is empty.
  EXPECT_EQ(actions.recordNow(QVariantMap{{"channel", asQml}}, 5), "");  // no such link
  EXPECT_EQ(actions.recordNow(asQml, 1), "Recording started. Closing the app stops the recording.");
  EXPECT_TRUE(actions.closingStopsRecording());
  ASSERT_TRUE(
      test::waitUntil([&] { return actions.recording() && !actions.activeJobFor(asQml).isEmpty(); }, 10s));

  // Once the stream has answered, a stop ends the job with its file.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // The current job is optional, so it is tested before its byte count is read.
        const auto job = service->engine()->current();
        return job && job->bytes > 0;
      },
      10s));
  // The reply comes before the job has ended, hence the waits that follow.
  EXPECT_EQ(actions.stopRecordingFor(asQml), "Recording stopped and saved");
  ASSERT_TRUE(test::waitUntil([&] { return !actions.closingStopsRecording(); }, 10s));
  ASSERT_TRUE(
      test::waitUntil([&] { return !actions.recording() && actions.activeJobFor(asQml).isEmpty(); }, 10s));
  EXPECT_EQ(service->engine()->jobs().at(0).status, "done");
  // The job's address shows that the requested link 1 was recorded and not the first one.
  EXPECT_EQ(service->engine()->jobs().at(0).url, server.url("/live.ts").toString());
  service->dispose();
}

// A catch-up the guide or the player asks for opens the file player through
// the actions while they live.
TEST(RecordingActionsForQml, CatchupsOpenTheFilePlayer) {
  QTemporaryDir dir;
  auto service =
      std::make_shared<RecordingService>([&] { return recordingsDir(dir.filePath("Recordings")); });
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      recordingServiceProvider.overrideWithValue(service),
  });
  // The {utc} in the source is a placeholder for the start time. With one catch-up day, a
  // programme from an hour ago is within reach.
  Channel row;
  row.setUrl(u"http://127.0.0.1:9/live.m3u8");
  row.catchupType = QStringLiteral("default");
  row.catchupDays = 1;
  row.catchupSource = QStringLiteral("http://127.0.0.1:9/replay?start={utc}");
  MergedChannel channel{.key = "news", .name = "News"};
  channel.links.push_back({std::make_shared<const Channel>(row), nullptr});
  EpgProgram programme;
  programme.title = QStringLiteral("Headlines");
  // It began 3600 s ago and ran for 1800 s, so it ended half an hour ago and can only be replayed.
  programme.start = QDateTime::currentDateTime().addSecs(-3600);
  programme.stop = programme.start.addSecs(1800);

  // Held by pointer so that the test can destroy the actions while the scope lives on.
  auto actions = std::make_unique<RecordingActions>(&scope, nullptr);
  QStringList opened;
  QObject::connect(
      actions.get(), &RecordingActions::filePlayerRequested,
      [&](const QString &url, const QString &title, const QVariantMap &) { opened << url << title; });
  EXPECT_TRUE(playCatchup(scope, channel, programme));
  // One signal adds two strings, the address and the title. Nothing waits here, so the signal must
  // arrive during the call.
  ASSERT_EQ(opened.size(), 2);
  EXPECT_TRUE(opened[0].startsWith("http://127.0.0.1:9/replay?start=")) << opened[0].toStdString();
  EXPECT_EQ(opened[1], "News · Headlines");

  actions.reset();
  // With the actions gone the call must still succeed, without reaching the destroyed object.
  EXPECT_TRUE(playCatchup(scope, channel, programme));
  service->dispose();
}

}  // namespace
}  // namespace solvane
