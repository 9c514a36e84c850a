/*
 * Sets up a whole application in the test process, with a loopback server behind it, and gives
 * tests handles into its QML tree. The constructor serves the media, merges its channel rows, and
 * puts them, a small guide and temporary preferences into a provider scope that it makes the root.
 * Nothing is loaded until show(), which creates the QML tree and moves to the channels tab. The
 * lookups search that tree by object name, so they need show() to have run; those for the player
 * yield null or an invalid value until its page exists.
 */
#pragma once

// The program's root application over three loopback channels for the
// player page: a test pattern over HLS (with a Referer), a channel whose
// only link answers 404, and a parental-locked test pattern; optionally more
// plain channels after them.

#include "app/window_surface.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_data.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/player/test_media.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <memory>

namespace solvane::test {

class PlayerWorld {
 public:
  // The values double as indexes into the merged list, so they must follow the order of the add()
  // calls in the constructor.
  enum Channel { testPattern = 0, broken = 1, locked = 2 };

  explicit PlayerWorld(const QString &language, int moreChannels = 0) {
    TestMedia::get().serve(server);
    std::vector<solvane::Channel> rows;
    const auto add = [&](const QString &name, const QString &path, const QString &group) {
      solvane::Channel row;
      // The size is read before push_back, so ids and positions count from 1 while the enum counts
      // from 0: the test pattern gets id 1.
      row.id = static_cast<std::int64_t>(rows.size()) + 1;
      row.sourceId = 1;
      row.position = row.id;
      row.setName(name);
      row.setUrl(server.url(path).toString());
      row.groupTitle = group;
      row.referrer = QStringLiteral("https://example.org/");
      rows.push_back(row);
    };
    add(QStringLiteral("Test Pattern"), QStringLiteral("/hls/master.m3u8"), QStringLiteral("News"));
    add(QStringLiteral("Broken Channel"), QStringLiteral("/gone.m3u8"), QStringLiteral("Movies"));
    add(QStringLiteral("Locked Pattern"), QStringLiteral("/clip.ts"), QStringLiteral("Kids"));
    // The first extra channel, i = 0, is "Channel 4" at /clip.ts?n=0. The query gives each one a
    // URL of its own; with 12 extras the last list index is 14.
    for (int i = 0; i < moreChannels; ++i)
      add(QStringLiteral("Channel %1").arg(i + 4), QStringLiteral("/clip.ts?n=%1").arg(i),
          QStringLiteral("More"));
    const auto merged = AsyncValue<MergedChannelList>::data(mergeChannels(rows, HealthByUrl{}));
    // A guide for the test pattern: a programme that started 20 minutes ago
    // and the one after it.
    const QDateTime now = QDateTime::currentDateTime();
    const auto programme = [](const QString &title, const QDateTime &start, int minutes) {
      EpgProgram p;
      p.channelId = QStringLiteral("pattern.guide");
      p.title = title;
      p.start = start;
      p.stop = start.addSecs(minutes * 60);
      return p;
    };
    UpcomingPrograms guide;
    // The first programme started 20 minutes ago and lasts 60, so it ends 40 minutes from now,
    // exactly where the second one starts.
    guide.insert(QStringLiteral("pattern.guide"),
                 {programme(QStringLiteral("Morning News"), now.addSecs(-20 * 60), 60),
                  programme(QStringLiteral("Weather Today"), now.addSecs(40 * 60), 30)});
    EpgMatchMap matches;
    // Joins a channel key to the guide id used above. Only the test pattern is entered, so the
    // other channels have no programmes.
    matches.insert((*merged.value())[testPattern]->key, QStringLiteral("pattern.guide"));
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
        deviceIsTvProvider.overrideWithValue(false),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
        mergedChannelsProvider.overrideWithValue(merged),
        channelsProvider.overrideWithValue(merged),
        epgMatchProvider.overrideWithValue(matches),
        upcomingProgramsProvider.overrideWithValue(AsyncValue<UpcomingPrograms>::data(guide)),
    });
    // Has to happen before show(), because the view itself is handed no scope.
    ProviderScope::setRoot(scope.get());
    (void)scope->notifier(localeProvider).set(language);
    // Both calls are awaited to their end, so the PIN and then the lock are in place before the
    // flush and before any page loads.
    test::await(scope->notifier(parentalProvider).setPin(QStringLiteral("1234")));
    test::await(scope->notifier(parentalProvider).setChannelLocked((*merged.value())[locked]->key, true));
    scope->flush();

    prepareMainWindow(view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  }

  // Runs before the members are destroyed, so the root never points at a scope that is gone.
  ~PlayerWorld() { ProviderScope::setRoot(nullptr); }

  // The root application on the channels tab.
  void show(QSize size) {
    view.resize(size);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view.show();
    QObject *shell = item("rootShell")->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 1));
  }

  [[nodiscard]] QQuickItem *item(const char *name) const {
    return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }
  [[nodiscard]] QQuickItem *channelsTab() const { return item("channelsScreen"); }
  [[nodiscard]] QObject *controller() const {
    QQuickItem *page = item("playerScreen");
    return page ? page->property("controller").value<QObject *>() : nullptr;
  }
  // One of the controller's views: playback, channel, overlays, tracks, input.
  [[nodiscard]] QObject *controller(const char *view) const {
    QObject *c = controller();
    return c ? c->property(view).value<QObject *>() : nullptr;
  }
  // A field of the value a view shows (its user property: the playback's
  // status, the channel's info, the overlays' and the input layer's state).
  [[nodiscard]] QVariant shown(const char *view, const char *field) const {
    // A missing page, view or field ends in an invalid QVariant, which reads as false or as an
    // empty string: shown("overlays", "zapOpen").toBool() is false while no player page is open.
    QObject *v = controller(view);
    if (!v) return {};
    const QVariant value = v->metaObject()->userProperty().read(v);
    const QMetaObject *type = value.metaType().metaObject();
    const int i = type ? type->indexOfProperty(field) : -1;
    return i < 0 ? QVariant() : type->property(i).readOnGadget(value.constData());
  }

  // Members are destroyed from the bottom up: the view with its QML tree, then the providers, the
  // preferences folder, and the server last.
  HttpServer server;
  QTemporaryDir dir;
  std::unique_ptr<ProviderScope> scope;
  QQuickView view;
};

}  // namespace solvane::test
