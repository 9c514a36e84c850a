// Renders the settings tab in a chosen language and window size, over sample
// channels, a PIN with locked groups and two own guide addresses; runs a
// line of QML script and writes the window to a PNG file. Driven by
// scripts/screenshots.
//
//   solvane_settings_screenshots --lang he --size 1280x720 [--guide none|ok|failed|refreshing]
//                                [--no-pin] --setup "..." --out f.png
//
// In the script `world` offers scrollTo(name), press(name), addGuideUrl(text)
// and restoreFile(path); `page` is the settings page.

#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"
#include "support/screenshot_tool.h"

#include "domain/channels/channel_test_data.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

using namespace solvane;
namespace shot = solvane::test::screenshot;

// The guide state as the picture needs it; refreshes do nothing.
class PictureEpg final : public EpgController {
 public:
  // Takes the finished state by value and moves it in, so the caller's copy stays usable for
  // building another instance.
  explicit PictureEpg(EpgState state) : state_(std::move(state)) {}

 protected:
  // Hands back the stored state without reading a database or the network, so the guide card shows
  // exactly what the command line chose.
  EpgState build() override { return state_; }

 private:
  EpgState state_;
};

// find walks depth first and returns the first match, so names must be unique and already in the
// tree. scrollTo leaves 48 pixels above the row and clamps to the scrollable range: with a content
// height of 1500 and a view height of 720, a row at 1000 gives min(952, 780), so the page stops at
// its end. addGuideUrl fills the field through Qt.callLater, after the press has returned, because
// the dialog opens as a result of that press.
const char *kWrapper = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

Item {
    id: world
    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    SettingsScreen { id: page; objectName: "page"; anchors.fill: parent }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = world.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // Scrolls the page so that the named row or card is near the top.
    function scrollTo(name) {
        const item = world.find(page, name)
        const flick = page.flickable
        const y = item.mapToItem(flick.contentItem, 0, 0).y - 48
        flick.contentY = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
    }
    function press(name) {
        const tile = world.find(page, name)
        tile.focusItem.forceActiveFocus()
        tile.activate()
    }
    function addGuideUrl(text) {
        world.press("addGuideLinkTile")
        const dialog = world.find(page, "addGuideUrlDialog")
        Qt.callLater(() => {
            world.find(dialog.contentItem, "guideUrlField").text = text
            dialog.submit()
        })
    }
    function restoreFile(path) { page.controller.restoreBackup("file://" + path, page) }
}
)";

}  // namespace

int main(int argc, char *argv[]) {
  // The application object has to exist before the parser reads its arguments and before any
  // window or QML engine is made.
  const auto application = shot::startApplication(argc, argv);

  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"guide", "Guide state: none, ok, failed or refreshing.", "state", "ok"});
  parser.addOption({"no-pin", "No parental PIN."});
  const auto options = shot::parseCommon(parser, *application);
  // Exit code 2 means an unusable command line or nothing to render; 1 means that the page, the
  // setup script or the picture failed.
  if (!options) return 2;

  // Declared before the database and preferences, so it is destroyed after them and the folder
  // outlives their files. The support path is redirected before anything is opened, which keeps
  // the user's real data out of the picture.
  QTemporaryDir dir;
  paths::overrideAppSupportDir(dir.path());
  auto db = std::make_shared<AppDatabase>(dir.filePath("tovin.sqlite"));
  auto prefs = PreferenceStore::load(dir.filePath("preferences.json"));
  (void)prefs->setStringList(QStringLiteral("epgManualUrls"),
                             {QStringLiteral("https://epg.example.org/guide.xml.gz"),
                              QStringLiteral("http://tv.example.net/xmltv/very/long/path/to/the/"
                                             "programme-guide-of-every-channel.xml")});
  // A log with one line and a text file that is no backup, both there for the setup script. It can
  // reach the second one with world.restoreFile(folder + "/notes.txt").
  QFile log(dir.filePath("tovin.log"));
  if (log.open(QIODevice::WriteOnly)) log.write("2026-12-18T21:40:00 --- start v1.5.5 linux\n");
  log.close();
  QFile notBackup(dir.filePath("notes.txt"));
  if (notBackup.open(QIODevice::WriteOnly)) notBackup.write("just some notes\n");
  notBackup.close();

  EpgState guide;
  const QString guideOption = parser.value("guide");
  // Every value but none gets the refresh time, so failed and refreshing keep it next to their own
  // field. A value that matches no case ends up the same as ok.
  if (guideOption != QLatin1String("none")) guide.lastRefresh = QDateTime(QDate(2026, 12, 18), QTime(21, 40));
  if (guideOption == QLatin1String("failed")) guide.failed = 2;
  if (guideOption == QLatin1String("refreshing")) guide.refreshing = true;

  using testdata::RowFields;
  // Kids and Movies must stay among these groups, as they are the ones locked further down.
  const auto channels = AsyncValue<MergedChannelList>::data(testdata::channelsOf({
      RowFields{.name = QStringLiteral("Kan 11"), .groups = QStringLiteral("News")},
      RowFields{.name = QStringLiteral("i24"), .groups = QStringLiteral("News")},
      RowFields{.name = QStringLiteral("Sport 5"), .groups = QStringLiteral("Sports")},
      RowFields{.name = QStringLiteral("Toons"), .groups = QStringLiteral("Kids;Animation")},
      RowFields{.name = QStringLiteral("Cinema"), .groups = QStringLiteral("Movies")},
  }));
  // The merged and the plain channel provider get the same list, so the page sees the same
  // channels whichever it reads. The guide factory copies the guide state here, which is why that
  // state is completed first. Startup becomes a task that finishes at once, so no real startup
  // work runs behind the picture.
  auto scope = std::make_unique<ProviderScope>(std::vector<Override>{
      databaseProvider.overrideWithValue(db),
      prefsProvider.overrideWithValue(prefs),
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
      mergedChannelsProvider.overrideWithValue(channels),
      channelsProvider.overrideWithValue(channels),
      epgControllerProvider.overrideWith([guide] { return std::make_unique<PictureEpg>(guide); }),
      startupProvider.overrideWith([](Ref &) -> QCoro::Task<Unit> { co_return Unit{}; }),
  });
  // Has to come before the QML component is created, because the QML side finds its providers
  // through the root scope.
  ProviderScope::setRoot(scope.get());
  const QString &lang = options->lang;
  (void)scope->notifier(localeProvider).set(lang);
  // Pushes the language change through the providers now, so the page is built in that language
  // and not switched afterwards.
  scope->flush();
  // Sets the direction for Qt itself; the mirroring of the QML items comes separately from
  // L10n.rtl in the wrapper.
  QGuiApplication::setLayoutDirection(lang == "he" || lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  if (!parser.isSet("no-pin")) {
    // These calls are tasks, so each is waited for before the next; the PIN and both locks are in
    // place when the page is built. With --no-pin the locks are left out too.
    QCoro::waitFor(scope->notifier(parentalProvider).setPin(QStringLiteral("1234")));
    QCoro::waitFor(scope->notifier(parentalProvider).setGroupLocked(QStringLiteral("Kids"), true));
    QCoro::waitFor(scope->notifier(parentalProvider).setGroupLocked(QStringLiteral("Movies"), true));
  }

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
  // The wrapper imports Solvane from the resources, so the path must be known before setData
  // compiles the text.
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(view.engine());
  component.setData(kWrapper, QUrl(QStringLiteral("qrc:/settings_world.qml")));
  // A compile error and a failed creation both end in null here, and the component's error list
  // then tells the reason.
  auto *root = qobject_cast<QQuickItem *>(component.create());
  if (root == nullptr) {
    for (const auto &error : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return 1;
  }
  view.setContent(QUrl(), &component, root);
  view.show();
  shot::settle(600);

  // The ids page and world are visible only inside the wrapper's own document. The setup script
  // runs in the root context, so the same objects are published there as properties, together with
  // the folder of the sample files.
  QQuickItem *page = root->findChild<QQuickItem *>("page");
  auto *context = view.engine()->rootContext();
  context->setContextProperty("page", page);
  context->setContextProperty("world", root);
  context->setContextProperty("folder", dir.path());
  // A script that fails ends the run before the grab, so no picture of a half-prepared page is
  // written.
  if (!shot::runSetup(context, page, options->setup)) return 1;
  shot::settle(900);
  return shot::grabTo(view, options->out) ? 0 : 1;
}
