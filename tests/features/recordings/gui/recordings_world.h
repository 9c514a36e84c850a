/*
 * Builds the application's state by hand around a local HTTP server and a temporary folder, then
 * loads the real root QML on top of it. The constructor prepares the channel, preferences, service
 * and provider scope; show() must follow before item() or the page helpers are used, since they
 * search the loaded root object. Recordings started through the helpers take the same domain
 * functions with the same scope, so the page and the test see one service. The scope is also
 * installed as the root scope, so only one world should live at a time.
 */
#pragma once

// The program's root application over one loopback channel whose stream
// never ends (a test picture sent again and again, paced), with the real
// recording service recording into a temporary folder.

#include "domain/graph/channel_providers.h"
#include "domain/guide/recording_actions.h"
#include "domain/recordings/recording_service.h"
#include "domain/recordings/recordings_lists.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/player/test_media.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace solvane::test {

class RecordingsWorld {
 public:
  // `seed` fills the recordings folder before the service first reads it.
  explicit RecordingsWorld(const QString &language, const std::function<void(const QString &)> &seed = {}) {
    QFile clip(TestMedia::get().path(QStringLiteral("clip.ts")));
    if (clip.open(QIODevice::ReadOnly)) {
      // Each piece is 256 whole transport packets, 48128 bytes, sent every 40 ms: about 1.2 MB a
      // second at most.
      server.route("/live.ts", Reply{.body = clip.readAll(),
                                     .headers = {{"Content-Type", "video/mp2t"}},
                                     .pieceSize = 188 * 256,
                                     .piecePause = std::chrono::milliseconds(40),
                                     .endless = true});
    }
    solvane::Channel row;
    row.id = 1;
    row.sourceId = 1;
    row.position = 1;
    row.setName(QStringLiteral("Loopback News"));
    row.setUrl(server.url(QStringLiteral("/live.ts")).toString());
    row.groupTitle = QStringLiteral("News");
    // The single row goes through the real merge, so the channel has its links as the application
    // builds them. The same value later serves both channel providers.
    const auto merged =
        AsyncValue<MergedChannelList>::data(mergeChannels(std::vector<solvane::Channel>{row}, HealthByUrl{}));
    channel = merged.value()->at(0);
    folder = dir.filePath(QStringLiteral("Recordings"));
    auto prefs = PreferenceStore::load(dir.filePath(QStringLiteral("preferences.json")));
    // The folder is looked up in the preferences at each call, not fixed here. That is why the
    // recordings folder can still be set further down, before init().
    service = std::make_shared<RecordingService>(
        [prefs] { return recordingsDir(prefs->getString(QStringLiteral("recordingsDir"))); });
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs),
        deviceIsTvProvider.overrideWithValue(false),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
        mergedChannelsProvider.overrideWithValue(merged),
        channelsProvider.overrideWithValue(merged),
        recordingServiceProvider.overrideWithValue(service),
    });
    // The root scope has to be in place before show() loads the QML.
    ProviderScope::setRoot(scope.get());
    (void)scope->notifier(localeProvider).set(language);
    // The order matters from here: the folder is stored first, then seeded, and only then does the
    // service start.
    test::await(scope->notifier(recordingsDirProvider).set(folder));
    if (seed) seed(folder);
    test::await(service->init());
    scope->flush();

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  }

  ~RecordingsWorld() {
    // The QML objects go first, while the service and the scope still exist. The root pointer is
    // cleared before the scope it points to is destroyed with the members.
    view.setSource({});
    service->dispose();
    ProviderScope::setRoot(nullptr);
  }

  // The root application with "My recordings" open.
  void show(QSize size) {
    view.resize(size);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view.show();
    // The shell is found by its object name, which works only once the source above has been
    // loaded.
    QMetaObject::invokeMethod(item("rootShell"), "openRecordings");
  }

  // Records the channel now, as the player's record button does.
  void recordNow() { (void)solvane::recordNow(*scope, *channel, *channel->links.at(0).channel); }

  // A job of the channel that starts in an hour.
  void scheduleInAnHour() {
    EpgProgram programme;
    // The programme starts 3600 s from now and lasts 5400 s, an hour and a half.
    programme.title = QStringLiteral("Evening Match");
    programme.start = QDateTime::currentDateTime().addSecs(3600);
    programme.stop = programme.start.addSecs(5400);
    (void)solvane::scheduleRecording(*scope, *channel, programme);
  }

  // Empty both when the service has no engine and when the engine has no current job.
  [[nodiscard]] std::optional<RecordingJob> running() const {
    return service->engine() ? service->engine()->current() : std::nullopt;
  }

  // Follows QObject parents, not visual ones, and needs the root object that show() loads.
  [[nodiscard]] QQuickItem *item(const char *name) const {
    return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }
  [[nodiscard]] QObject *page() const { return item("recordingsScreen"); }
  [[nodiscard]] QObject *controller() const {
    QObject *p = page();
    return p ? p->property("controller").value<QObject *>() : nullptr;
  }

  // Members are destroyed from the bottom up: the view first, then the scope and the service, with
  // the folder and the server last.
  HttpServer server;
  QTemporaryDir dir;
  QString folder;
  MergedChannelPtr channel;
  std::shared_ptr<RecordingService> service;
  std::unique_ptr<ProviderScope> scope;
  QQuickView view;
};

}  // namespace solvane::test
