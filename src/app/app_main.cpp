#include "app/app_main.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <memory>
#include <stdexcept>

#include "app/images/image_cache.h"
#include "app/images/logo_image_provider.h"
#include "core/app_log.h"
#include "core/background_scan.h"
#include "core/detach.h"
#include "core/legacy_database.h"
#include "data/db/app_database.h"
#include "data/db/database_file.h"
#include "domain/backup/backup.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/root_scope.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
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

// The media engine's library and the hundred-odd libraries it brings take
// the dynamic loader's lock for a long while, and every plug-in the window
// loads meanwhile waits on it: they are opened on a worker once the window
// has drawn the root application. A player made before that waits in
// mpvApi(). An empty text: ready.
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

// A library that cannot be loaded ends the start: the window is left empty.
QCoro::Task<void> checkMediaEngine(QPointer<QQuickView> window) {
  if (const QString failure = co_await openMediaEngine(); !failure.isEmpty()) {
    if (window) window->setSource({});
    throw std::runtime_error(failure.toStdString());
  }
}

// Once `view` has drawn a frame; at once when it draws none. The frame is
// announced on the render thread, maybe more than once before this thread
// hears of it: one announcement is taken.
void openMediaEngineAfterNextFrame(QQuickView &view) {
  const auto start = [window = QPointer<QQuickView>(&view)] { detach(checkMediaEngine(window)); };
  if (!view.isVisible()) {
    start();
    return;
  }
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, start,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

// Carries the failure page's button to the start-up code.
class MoveAsideRelay : public QObject {
  Q_OBJECT
 public slots:
  void request() { emit requested(); }
 signals:
  void requested();
};

// The interface language as the settings give it, before the root scope.
const AppLocalizations &startLocalizations(const std::shared_ptr<PreferenceStore> &prefs) {
  try {
    ProviderScope scope(std::vector<Override>{prefsProvider.overrideWithValue(prefs)});
    return *scope.read(localizationsProvider);
  } catch (...) {
    logSwallowed("start-up language");
    return AppLocalizations::forLanguage(kFallbackLanguage);
  }
}

QString isolated(const QString &path) { return QChar(0x2066) + path + QChar(0x2069); }

QString problemText(const AppLocalizations &l, const DatabaseException &e, const QString &path,
                    const QString &log) {
  using Problem = DatabaseException::OpenProblem;
  const QVariantMap file{{QStringLiteral("file"), isolated(path)}, {QStringLiteral("log"), isolated(log)}};
  switch (e.openProblem()) {
    case Problem::Damaged: return l.format(QStringLiteral("dbProblemDamaged"), file);
    case Problem::Folder: return l.format(QStringLiteral("dbProblemFolder"), file);
    case Problem::Unreadable: return l.format(QStringLiteral("dbProblemUnreadable"), file);
    case Problem::ReadOnly: return l.format(QStringLiteral("dbProblemReadOnly"), file);
    case Problem::NewerVersion: return l.format(QStringLiteral("dbProblemNewer"), file);
    case Problem::None:
    case Problem::Other: break;
  }
  return l.format(QStringLiteral("dbProblemOther"), file);
}

// Until the database opens, the window shows why it does not, and where the
// file is damaged or unreadable, offers to move it aside and start on a new
// one. A newer program's file and a read-only one are left as they are.
QCoro::Task<void> openDatabase(QQuickView &view, ProcessRoots &roots) {
  while (true) {
    std::optional<DatabaseException> failure;
    try {
      auto opening = roots.database->opened();
      co_await opening;
    } catch (const DatabaseException &e) {
      failure = e;
    }
    if (!failure) co_return;
    using Problem = DatabaseException::OpenProblem;
    const Problem problem = failure->openProblem();
    const QString path = roots.database->filePath();
    const std::optional<QString> log = co_await AppLog::file();
    const AppLocalizations &l = startLocalizations(roots.prefs);
    AppLog::write(QStringLiteral("start: the database cannot be opened, the window says why"));
    view.setInitialProperties({
        {QStringLiteral("title"), l.text(QStringLiteral("dbProblemTitle"))},
        {QStringLiteral("message"),
         problemText(l, *failure, path, log.value_or(QStringLiteral("tovin.log")))},
        {QStringLiteral("hint"), l.text(QStringLiteral("dbMoveAsideHint"))},
        {QStringLiteral("buttonText"), l.text(QStringLiteral("dbMoveAside"))},
        {QStringLiteral("canMoveAside"), problem == Problem::Damaged || problem == Problem::Folder ||
                                             problem == Problem::Unreadable || problem == Problem::Other},
        {QStringLiteral("rightToLeft"), l.isRtl()},
    });
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/DatabaseFailurePage.qml")));
    view.setInitialProperties({});
    QObject *page = view.rootObject();
    if (!page) co_return;  // logged by the engine; every screen would fail the same way
    MoveAsideRelay relay;
    QObject::connect(page, SIGNAL(moveAsideRequested()), &relay, SLOT(request()));
    while (true) {
      co_await qCoro(&relay, &MoveAsideRelay::requested);
      // The failed connection closes first: nothing holds the file then.
      roots.database.reset();
      const MovedAside moved = moveDatabaseAside(path, QDateTime::currentDateTime());
      roots.database = std::make_shared<AppDatabase>();
      if (moved.moved) {
        AppLog::write(QStringLiteral("start: moved the database aside to ") + moved.newPath);
        break;
      }
      AppLog::write(QStringLiteral("start: cannot move the database aside: ") + moved.error);
      page->setProperty("moveFailure", l.format(QStringLiteral("dbMoveAsideFailed"),
                                                {{QStringLiteral("reason"), moved.error}}));
    }
    view.setSource({});
  }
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

  // 4. The media engine: opened after the first frame (below).

  // 5.
  co_await initBackgroundScan();

  // 6. Off the user-interface thread: the old database may be large.
  auto moving = QtConcurrent::run([] { moveDesktopDatabase(); });
  co_await moving;

  // 7. Fails when the platform store cannot be read.
  gRoots = new ProcessRoots;
  gRoots->prefs = PreferenceStore::open();

  // 8. Connects in the background; the file is opened at the first statement,
  // here, so that it opens on the database thread while the modules load.
  gRoots->database = std::make_shared<AppDatabase>();
  (void)gRoots->database->opened();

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

  // Nothing reads a database that does not open.
  co_await openDatabase(view, *gRoots);
  // A restore killed between its database part and its settings is finished
  // (or dropped) before anything reads the settings.
  co_await finishRestore(*gRoots->database, *gRoots->prefs);

  // 9.
  gRoots->deviceIsTv = co_await detectTv();

  // 10. The root application inside the provider scope.
  gRoots->scope = createRootScope(gRoots->database, gRoots->prefs, gRoots->deviceIsTv);
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));

  // 4, once the window has drawn the root application.
  openMediaEngineAfterNextFrame(view);
}

}  // namespace solvane

#include "app_main.moc"
