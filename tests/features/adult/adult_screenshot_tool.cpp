// Renders the adult section's page or the parental dialogs over sample rows
// in a chosen language and window size; runs a line of QML script (`page`
// is the adult page) and writes the window to a PNG file. Driven by
// scripts/screenshots.
//
//   solvane_adult_screenshots --lang he --size 1280x720 [--pin] [--empty] --setup "..." --out f.png

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_repository.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/screenshot_tool.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

using namespace solvane;
namespace shot = solvane::test::screenshot;

// Blocks until the future is done while still running the event loop, so work that reports back
// through this thread can finish.
template <class T>
T await(QFuture<T> future) {
  // The future is a parameter rather than a capture, so the coroutine's own frame holds it while
  // it waits.
  return QCoro::waitFor([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

// main() finds the page by its objectName, so that must stay. The functions at the end are reached
// from the script through the context property `world`, which is this root item.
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
    AdultScreen { id: page; objectName: "page"; anchors.fill: parent }

    // What the screenshot script can bring about.
    function askPin() { ParentalLock.askPin(page) }
    function askNewPin() { ParentalLock.askNewPin(page) }
    function openSection() { AdultSection.open(page) }
}
)";

// Gives the section one source in each state its page can show here: loaded, failed and pasted
// without a link. The fixed date keeps pictures alike between runs, and waiting for each insert
// keeps the rows in this order.
void seed(AppDatabase &db) {
  const QDateTime updated(QDate(2026, 12, 18), QTime(21, 40));
  SourcesCompanion loaded = SourcesCompanion::insert("night.m3u (lists.example.org)",
                                                     OptText("https://lists.example.org/night.m3u"), true, 24,
                                                     OptTime(updated), OptText(kAdultCatalogId));
  // insert() is not given the count or the last error, so they are set on the companion before it
  // is stored.
  loaded.channelCount = 214;
  await(db.addSource(loaded));
  SourcesCompanion failing =
      SourcesCompanion::insert("late (mirror.example.net)", OptText("http://mirror.example.net/late"), true,
                               24, {}, OptText(kAdultCatalogId));
  failing.lastError = OptText("http:404");
  await(db.addSource(failing));
  SourcesCompanion pasted =
      SourcesCompanion::insert("Pasted list", {}, true, 24, OptTime(updated), OptText(kAdultCatalogId));
  pasted.channelCount = 3;
  await(db.addSource(pasted));
  // Not the section's: never shown on its page.
  await(db.addSource(SourcesCompanion::insert("News", OptText("https://tv.example.com/news.m3u"))));
}

}  // namespace

int main(int argc, char *argv[]) {
  // Qt needs the application object before the window and the QML engine are made.
  const auto application = shot::startApplication(argc, argv);

  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"empty", "No sample rows."});
  parser.addOption({"pin", "A PIN is set."});
  const auto options = shot::parseCommon(parser, *application);
  // Unusable options end with 2; failures further on end with 1.
  if (!options) return 2;

  // Declared before the database, preferences and scope, so it is destroyed after them and their
  // files exist as long as they do.
  QTemporaryDir dir;
  paths::overrideAppSupportDir(dir.path());
  auto db = std::make_shared<AppDatabase>(dir.filePath("tovin.sqlite"));
  auto prefs = PreferenceStore::load(dir.filePath("preferences.json"));
  // The logo catalogue points at a loopback port, so pictures do not depend on a logo server.
  auto scope = std::make_unique<ProviderScope>(std::vector<Override>{
      databaseProvider.overrideWithValue(db),
      logoCatalogProvider.overrideWithValue(
          std::make_shared<LogoCatalog>(createHttpClient(), QUrl("http://127.0.0.1:9/"))),
      prefsProvider.overrideWithValue(prefs),
      deviceIsTvProvider.overrideWithValue(false),
  });
  // The QML below is created without being handed a scope, so the root is set first.
  ProviderScope::setRoot(scope.get());
  const QString &lang = options->lang;
  (void)scope->notifier(localeProvider).set(lang);
  scope->flush();
  QGuiApplication::setLayoutDirection(lang == "he" || lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  // Rows and PIN are stored before the page is created, so it opens on them.
  if (!parser.isSet("empty")) seed(*db);
  if (parser.isSet("pin")) QCoro::waitFor(scope->notifier(parentalProvider).setPin(QStringLiteral("1234")));

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(view.engine());
  // The source is inline, so the address only serves as its base and as its name in error
  // messages.
  component.setData(kWrapper, QUrl(QStringLiteral("qrc:/adult_world.qml")));
  auto *root = qobject_cast<QQuickItem *>(component.create());
  // The cast also gives null when the root is not an Item; the error list may then be empty.
  if (root == nullptr) {
    for (const auto &error : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return 1;
  }
  // The root exists already, so the view takes it over and the address stays empty.
  view.setContent(QUrl(), &component, root);
  view.show();
  shot::settle(600);

  QQuickItem *page = root->findChild<QQuickItem *>("page");
  auto *context = view.engine()->rootContext();
  // Both names must be set before runSetup, whose script uses them. They are added after the
  // wrapper was created, so its own id `page` is unaffected.
  context->setContextProperty("page", page);
  context->setContextProperty("world", root);
  // A failing script ends the program before the grab, so no picture of a half-prepared page is
  // written.
  if (!shot::runSetup(context, page, options->setup)) return 1;
  shot::settle(600);
  return shot::grabTo(view, options->out) ? 0 : 1;
}
