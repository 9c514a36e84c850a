#include "features/recordings/recording_actions_bridge.h"

#include "data/channels/channel_merge.h"
#include "domain/graph/roots.h"
#include "domain/guide/guide_services.h"
#include "domain/settings/preference_store.h"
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
  server.route(
      "/live.ts",
      test::Reply{
          .body = QByteArray(188 * 64, '\x47'), .pieceSize = 188 * 16, .piecePause = 20ms, .endless = true});
  QTemporaryDir dir;
  auto service =
      std::make_shared<RecordingService>([&] { return recordingsDir(dir.filePath("Recordings")); });
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      recordingServiceProvider.overrideWithValue(service),
  });
  (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
  auto channel = std::make_shared<MergedChannel>(MergedChannel{.key = "news", .name = "News"});
  for (const char *path : {"/gone.ts", "/live.ts"}) {
    auto row = std::make_shared<Channel>();
    row->setUrl(server.url(path).toString());
    channel->links.push_back(StreamLink{.channel = row});
  }
  const QVariant asQml = QVariant::fromValue(MergedChannelPtr(channel));
  RecordingActions actions(&scope, nullptr);

  // Before the service runs nothing is recorded, and closing asks nothing.
  EXPECT_EQ(actions.recordNow(asQml, 1), "Recording started. Closing the app stops the recording.");
  EXPECT_FALSE(actions.closingStopsRecording());
  test::await(service->init());

  EXPECT_EQ(actions.recordNow(QVariantMap{{"channel", asQml}}, 5), "");  // no such link
  EXPECT_EQ(actions.recordNow(asQml, 1), "Recording started. Closing the app stops the recording.");
  EXPECT_TRUE(actions.closingStopsRecording());
  ASSERT_TRUE(
      test::waitUntil([&] { return actions.recording() && !actions.activeJobFor(asQml).isEmpty(); }, 10s));

  // Once the stream has answered, a stop ends the job with its file.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto job = service->engine()->current();
        return job && job->bytes > 0;
      },
      10s));
  EXPECT_EQ(actions.stopRecordingFor(asQml), "Recording stopped and saved");
  ASSERT_TRUE(test::waitUntil([&] { return !actions.closingStopsRecording(); }, 10s));
  ASSERT_TRUE(
      test::waitUntil([&] { return !actions.recording() && actions.activeJobFor(asQml).isEmpty(); }, 10s));
  EXPECT_EQ(service->engine()->jobs().at(0).status, "done");
  EXPECT_EQ(service->engine()->jobs().at(0).url, server.url("/live.ts").toString());
  service->dispose();
}

}  // namespace
}  // namespace solvane
