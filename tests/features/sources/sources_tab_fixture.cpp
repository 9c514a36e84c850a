/*
 * Builds one provider scope for the process over a database in a temporary folder, fills it with
 * sample sources and opens windows that show the sources tab alone. All windows read from that
 * shared scope, so rows and language set by one caller are still there for the next. Callers
 * therefore set the language and seed rows first, then call showTab and look up the page with tab.
 * The application object must exist before a window is made.
 */
#include "sources_tab_fixture.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_repository.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cstdio>

#include "support/wait.h"

namespace solvane::test {
namespace {

// The objectName is what tab() searches for, so the two strings have to stay the same. The root
// item carries the theme and the mirroring, which the tab inherits.
const char *kWrapper = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane
Item {
    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    SourcesTab { objectName: "sourcesTab"; anchors.fill: parent }
}
)";

}  // namespace

SourcesTabWorld &SourcesTabWorld::instance() {
  // Made on the first call and never deleted, so none of its destructors run during process exit,
  // after the application object is gone.
  static auto *world = new SourcesTabWorld;
  return *world;
}

SourcesTabWorld::SourcesTabWorld() {
  // The folder and the logo server are members and exist before this body starts. The support path
  // is redirected before the database opens, and the repository is built on that same database, so
  // its writes and the tab's reads meet in one place.
  paths::overrideAppSupportDir(dir_.path());
  db_ = std::make_shared<AppDatabase>(dir_.filePath("tovin.sqlite"));
  auto logos = std::make_shared<LogoCatalog>(createHttpClient(), logoServer_.url({}));
  auto repository = std::make_shared<SourceRepository>(*db_, logos);
  scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
      databaseProvider.overrideWithValue(db_),
      logoCatalogProvider.overrideWithValue(logos),
      sourceRepositoryProvider.overrideWithValue(repository),
      prefsProvider.overrideWithValue(PreferenceStore::load(dir_.filePath("preferences.json"))),
      deviceIsTvProvider.overrideWithValue(false),
  });
  ProviderScope::setRoot(scope_.get());
}

void SourcesTabWorld::setLanguage(const QString &code) {
  (void)scope_->notifier(localeProvider).set(code);
  // Applies the change at once; without it a window opened right after could still be built in the
  // previous language.
  scope_->flush();
  const bool rtl = code == QLatin1String("he") || code == QLatin1String("ar");
  QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

void SourcesTabWorld::seedSamples() {
  const QDateTime updated(QDate(2026, 12, 18), QTime(21, 40));
  // Waits for each insert and returns the new row id, so rows go in one after another and later
  // steps can refer to them.
  auto add = [this](SourcesCompanion c) { return await(db_->addSource(std::move(c))); };

  SourcesCompanion working = SourcesCompanion::insert(
      "Kan & friends", OptText("https://lists.example.org/il/kan.m3u"), true, 24, OptTime(updated));
  working.channelCount = 10;
  const std::int64_t workingId = add(working);
  // Link health known for four of its ten links: three working.
  std::vector<ChannelsCompanion> rows;
  std::vector<StreamHealthCompanion> health;
  // Links 0 to 2 are ok, 3 is dead and 4 to 9 get no health row. The health row carries the same
  // address as the channel, as it has no other tie to it.
  for (int i = 0; i < 10; ++i) {
    const QString url = QStringLiteral("http://streams.example.org/kan/%1.m3u8").arg(i);
    rows.push_back(ChannelsCompanion::insert(workingId, i, QStringLiteral("Channel %1").arg(i), url));
    if (i < 4) health.push_back(StreamHealthCompanion::insert(url, i < 3 ? "ok" : "dead", updated));
  }
  // The source must already be stored, since the channel rows carry its id.
  await(db_->replaceChannels(workingId, rows));
  await(db_->saveHealth(health));
  SourcesCompanion failing =
      SourcesCompanion::insert("Sports mirror", OptText("http://mirror.example.net/sport.m3u8"), true, 12);
  // No refresh time and no channel count are set, so this source has an error and has never
  // loaded.
  failing.lastError = OptText("http:404");
  add(failing);
  SourcesCompanion stale = SourcesCompanion::insert("Travel", OptText("https://tv.example.com/travel.m3u"),
                                                    false, 72, OptTime(updated.addDays(-9)));
  // A disabled source that once loaded: eight channels from nine days before, which is well past
  // its interval of 72 hours, and a later error.
  stale.channelCount = 8;
  stale.lastError = OptText("network");
  add(stale);
  SourcesCompanion file = SourcesCompanion::insert("news", {}, true, 24, OptTime(updated.addSecs(-3600)));
  // Only the path is stored; no playlist is written there. The link stays empty, which sets this
  // row apart from the others.
  file.localPath = OptText(dir_.filePath("playlists/source_4.m3u"));
  file.channelCount = 1;
  add(file);

  auto catalogued = [&](const char *id, bool on, std::optional<QDateTime> refreshed, std::int64_t count,
                        std::optional<QString> error) {
    SourcesCompanion c =
        SourcesCompanion::insert(id, OptText(QStringLiteral("https://iptv-org.github.io/") + id), on, 24,
                                 OptTime(refreshed), OptText(QString(id)));
    c.channelCount = count;
    c.lastError = OptText(error);
    add(c);
  };
  // The states covered are loaded and on, failed before any load, and off without a load. The id
  // serves as name, catalogue id and end of the link alike.
  catalogued("iptvorg-lang-heb", true, updated, 57, {});
  catalogued("iptvorg-country-il", true, std::nullopt, 0, QString("network"));
  catalogued("freetv-israel", false, std::nullopt, 0, {});
  catalogued("iptvorg-cat-news", true, updated, 1034, {});
  catalogued("iptvorg-cat-kids", false, std::nullopt, 0, {});
  catalogued("iptvorg-all", false, std::nullopt, 0, {});
}

std::unique_ptr<QQuickView> SourcesTabWorld::showTab(QSize size) {
  // Each view brings its own QML engine, so the tab starts fresh while the data behind it stays
  // shared.
  auto view = std::make_unique<QQuickView>();
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(size);
  view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(view->engine());
  component.setData(kWrapper, QUrl(QStringLiteral("qrc:/sources_tab_world.qml")));
  QObject *root = component.create();
  // The errors have to be printed here, because the component that holds them is gone once the
  // function returns.
  if (root == nullptr) {
    for (const auto &error : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return nullptr;
  }
  view->setContent(component.url(), &component, root);
  view->show();
  return view;
}

QQuickItem *SourcesTabWorld::tab(QQuickView &view) {
  // Gives null for a view without content, so a caller can check the result instead of the root
  // object.
  return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>("sourcesTab") : nullptr;
}

}  // namespace solvane::test
