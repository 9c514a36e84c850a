#include "app/app_main.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <memory>
#include <stdexcept>

#include "app/images/image_cache.h"
#include "app/images/logo_image_provider.h"
#include "core/app_log.h"
#include "core/background_scan.h"
#include "core/legacy_database.h"
#include "data/db/app_database.h"
#include "domain/backup/backup.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/root_scope.h"
#include "media/mpv_api.h"

namespace solvane {
namespace {

// Lives until the process ends; nothing closes these at exit.
struct ProcessRoots {
  std::shared_ptr<PreferenceStore> prefs;
  std::shared_ptr<AppDatabase> database;
  bool deviceIsTv = false;
  std::unique_ptr<ProviderScope> scope;
};
ProcessRoots *gRoots = nullptr;

// The media engine's library and the hundred-odd libraries it brings are
// opened on a worker from the first step on, beside the window's first
// frames; step 4 waits for it. An empty text: ready.
QFuture<QString> openMediaEngine() {
  return QtConcurrent::run([]() -> QString {
    try {
      (void)mpvApi();
      return {};
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
  });
}

}  // namespace

const QStringList &qmlModulesUsed() {
  static const QStringList modules{
      QStringLiteral("QtQml"),
      QStringLiteral("QtQuick"),
      QStringLiteral("QtQuick.Window"),
      QStringLiteral("QtQuick.Layouts"),
      QStringLiteral("QtQuick.Controls"),
      QStringLiteral("QtQuick.Controls.impl"),
      QStringLiteral("QtQuick.Templates"),
      QStringLiteral("QtQuick.Controls.Material"),
      QStringLiteral("QtQuick.Dialogs"),
      QStringLiteral("Qt.labs.folderlistmodel"),
  };
  return modules;
}

QStringList missingQmlModules(QQmlEngine &engine, const QStringList &modules) {
  QStringList missing;
  for (const QString &module : modules) {
    // An import alone, under a type every engine has.
    QQmlComponent probe(&engine);
    probe.setData("import QML\nimport " + module.toUtf8() + "\nQtObject {}\n",
                  QUrl(QStringLiteral("module-check.qml")));
    std::unique_ptr<QObject> object(probe.isReady() ? probe.create() : nullptr);
    if (object == nullptr) missing.append(module);
  }
  return missing;
}

QFuture<bool> detectTv() { return QtFuture::makeReadyFuture(false); }

QCoro::Task<void> appMain(QQuickView &view) {
  QFuture<QString> mediaEngine = openMediaEngine();

  // 1. The engine binding.
  QQmlEngine *engine = view.engine();
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

  // 2. Decoded channel logos are bounded by count and bytes.
  const QString logoDir =
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("logos"));
  engine->addImageProvider(
      QStringLiteral("logo"),
      new LogoImageProvider(std::make_shared<ImageCache>(kImageCacheCount, kImageCacheBytes), logoDir));

  // 3. From here on every failure of start-up reaches the log.
  co_await AppLog::init();

  // Every QML module the screens need, before any screen is built.
  const QStringList missing = missingQmlModules(*engine, qmlModulesUsed());
  if (!missing.isEmpty()) {
    const QString line = QStringLiteral("QML modules missing: ") + missing.join(QStringLiteral(", "));
    qWarning("%s", qPrintable(line));
    co_await AppLog::write(line);
    view.setInitialProperties({{QStringLiteral("missingModules"), missing}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/ModulesMissingPage.qml")));
    co_return;
  }

  // 4. Ready before any player exists; fails when the library cannot be loaded.
  if (const QString failure = co_await mediaEngine; !failure.isEmpty())
    throw std::runtime_error(failure.toStdString());

  // 5.
  co_await initBackgroundScan();

  // 6. Off the user-interface thread: the old database may be large.
  auto moving = QtConcurrent::run([] { moveDesktopDatabase(); });
  co_await moving;

  // 7. Fails when the platform store cannot be read.
  gRoots = new ProcessRoots;
  gRoots->prefs = PreferenceStore::open();

  // 8. Connects in the background; the file is opened at the first statement.
  gRoots->database = std::make_shared<AppDatabase>();
  // A restore killed between its database part and its settings is finished
  // (or dropped) before anything reads the settings.
  co_await finishRestore(*gRoots->database, *gRoots->prefs);

  // 9.
  gRoots->deviceIsTv = co_await detectTv();

  // 10. The root application inside the provider scope.
  gRoots->scope = createRootScope(gRoots->database, gRoots->prefs, gRoots->deviceIsTv);
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
}

}  // namespace solvane
