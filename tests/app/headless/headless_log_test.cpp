// The whole program started as a user would find it: default settings, one
// source (a playlist on a loopback server) and the channels tab open, then
// each other tab. The log then holds no warning of the toolkit.

#include "app/app_main.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/sources/source_catalog.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/startup/startup.h"
#include "support/http_server.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QQuickView>

#include <gtest/gtest.h>

namespace solvane {
namespace {

QString readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray playlist(const test::HttpServer &server) {
  QByteArray text = "#EXTM3U\n";
  for (int i = 0; i < 30; ++i) {
    text += QStringLiteral("#EXTINF:-1 group-title=\"%1\",Channel %2\n%3\n")
                .arg(i % 2 ? QStringLiteral("News") : QStringLiteral("Sport"))
                .arg(i)
                .arg(server.url(QStringLiteral("/live/%1.ts").arg(i)).toString())
                .toUtf8();
  }
  return text;
}

// Default settings: the device's language; and English chosen.
class HeadlessLog : public ::testing::TestWithParam<const char *> {};

TEST_P(HeadlessLog, AStartWithASourceAndTheChannelsTabLogsNoWarning) {
  test::HttpServer server;
  server.route("/list.m3u", test::Reply{.body = playlist(server)});
  // Streams that pass the link check: transport-stream packets.
  QByteArray packets;
  for (int i = 0; i < 64; ++i) packets += char(0x47) + QByteArray(187, '\x11');
  for (int i = 0; i < 30; ++i) {
    server.route(QStringLiteral("/live/%1.ts").arg(i).toUtf8(),
                 test::Reply{.body = packets, .headers = {{"Content-Type", "video/mp2t"}}});
  }
  test::TempDir home;
  const QString support = home.file(QStringLiteral("support"));
  paths::overrideAppSupportDir(support);
  paths::overrideDocumentsDir(home.file(QStringLiteral("documents")));
  AppLog::resetForTesting();
  ASSERT_TRUE(QDir().mkpath(support));
  {
    // The built-in catalogue counts as handled, so nothing is fetched from
    // outside; every setting keeps its default.
    auto prefs = PreferenceStore::load(support + QStringLiteral("/") +
                                       QString::fromLatin1(PreferenceStore::kFileName));
    QStringList ids;
    for (const CatalogSource &c : kSourceCatalog()) ids << c.id;
    test::awaitBlocking(prefs->setStringList(QStringLiteral("seededCatalogIds"), ids));
    test::awaitBlocking(prefs->setBool(QStringLiteral("lifestyleListsOn"), true));
    if (*GetParam())
      test::awaitBlocking(prefs->setString(QStringLiteral("locale"), QString::fromLatin1(GetParam())));
    prefs->waitForWrites();
    AppDatabase db(support + QStringLiteral("/tovin.sqlite"));
    test::await(db.addSource(SourcesCompanion::insert(
        QStringLiteral("Home list"), OptText(server.url(QStringLiteral("/list.m3u")).toString()), true)));
  }

  QQuickView view;
  test::await(appMain(view));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 720);
  view.show();
  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);
  const auto started = test::await(whenSettled(*scope, startupProvider));
  ASSERT_TRUE(started.hasValue()) << started.errorMessage().toStdString();
  ASSERT_TRUE(test::waitFor("the shell", [&] { return test::shellController(view) != nullptr; }));
  QMetaObject::invokeMethod(test::shellController(view), "goTo", Q_ARG(int, 1));
  ASSERT_TRUE(test::waitFor("channel cards", [&] {
    return test::findVisual(view.rootObject(), [](QQuickItem *i) {
             return i->objectName() == QLatin1String("channelCard") && i->isVisible();
           }) != nullptr;
  }));
  // Drawn with the cards: every item polished and laid out; then each other
  // tab, made when first shown, and back.
  EXPECT_FALSE(view.grabWindow().isNull());
  for (const int tab : {0, 2, 3, 4, 1}) {
    QMetaObject::invokeMethod(test::shellController(view), "goTo", Q_ARG(int, tab));
    EXPECT_FALSE(view.grabWindow().isNull());
    EXPECT_FALSE(view.grabWindow().isNull());
  }
  const QString log = readText(support + QStringLiteral("/tovin.log"));
  EXPECT_TRUE(log.contains(QStringLiteral(" --- start v"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral(" QT "))) << log.toStdString();

  paths::overrideAppSupportDir({});
  paths::overrideDocumentsDir({});
  AppLog::resetForTesting();
}

INSTANTIATE_TEST_SUITE_P(Languages, HeadlessLog, ::testing::Values("", "en"));

}  // namespace
}  // namespace solvane
