/*
 * Runs the application's entry against a temporary home and checks what it leaves behind: the
 * loaded source, the first log lines, the copied database and the root scope. Two further tests
 * compare the imports of the bundled QML with the list of modules checked at start, and follow a
 * QML error into the log. The folder overrides and the log are shared by the process, so the tests
 * that set them put them back at their end.
 */
#include "app/app_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

#include <sqlite3.h>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace solvane {
namespace {

// A file that cannot be opened reads as empty, so it shows up as a failed comparison in the
// caller.
QByteArray read(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AppMain, StartsInOrderAndHandsTheRootApplicationToTheEngine) {
  test::TempDir home;
  const QString support = home.file(QStringLiteral("support"));
  const QString documents = home.file(QStringLiteral("documents"));
  paths::overrideAppSupportDir(support);
  paths::overrideDocumentsDir(documents);
  AppLog::resetForTesting();
  ASSERT_TRUE(QDir().mkpath(documents));
  const QString legacyFile = documents + QStringLiteral("/tovin.sqlite");
  {
    // The block ends this database object before sqlite opens the same file below, because leaving
    // WAL mode needs the file to itself.
    AppDatabase legacy(legacyFile);
    test::awaitBlocking(legacy.addSource(SourcesCompanion::insert(QStringLiteral("Old"))));
  }
  {
    // One file, as an older version kept it.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(legacyFile).constData(), &raw), SQLITE_OK);
    // Leaving WAL mode folds the write-ahead log into the main file, so the bytes read below are
    // the entire database.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  const QByteArray legacyBytes = read(legacyFile);

  QQuickView view;
  test::await(appMain(view));

  EXPECT_EQ(view.source(), QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  const QString log = QString::fromUtf8(read(support + QStringLiteral("/tovin.log")));
  const QStringList lines = log.split(QLatin1Char('\n'));
  // Guards the indexing only: a single logged line already splits into two pieces, the second
  // being the empty text after its newline.
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" --- start v1.5.5 ") + AppLog::systemText()))
      << lines[0].toStdString();
  // The start line comes before the database copy's line.
  EXPECT_TRUE(lines[1].contains(QStringLiteral(" moved database from Documents to ")))
      << lines[1].toStdString();
  EXPECT_EQ(read(legacyFile), legacyBytes) << "the old file stays as it was";
  EXPECT_FALSE(detectTv().result());

  // The root scope holds the injected roots.
  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);
  // The path lies under the support folder, so the application works on the copy and not on the
  // file in Documents.
  EXPECT_EQ(scope->read(databaseProvider)->filePath(), support + QStringLiteral("/tovin.sqlite"));
  const std::vector<Source> copied = test::await(scope->read(databaseProvider)->allSources());
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].name, QStringLiteral("Old"));
  EXPECT_NE(scope->read(prefsProvider), nullptr);
  EXPECT_FALSE(scope->read(deviceIsTvProvider));

  paths::overrideAppSupportDir({});
  paths::overrideDocumentsDir({});
  AppLog::resetForTesting();
}

// Every module a screen imports is in the list the start checks, and each is
// installed here; a missing one is named, and the error page shows it.
TEST(AppMain, QmlModulesAreCheckedBeforeAnyScreen) {
  QDirIterator files(QStringLiteral(":/qt/qml/Solvane"), {QStringLiteral("*.qml")}, QDir::Files,
                     QDirIterator::Subdirectories);
  int read = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ++read;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
      // Counts only imports that start a line. For "import QtQuick.Controls as C" the section
      // between the first two spaces is "QtQuick.Controls".
      if (!line.startsWith(QStringLiteral("import "))) continue;
      const QString module = line.section(u' ', 1, 1);
      // The application's own module and quoted paths to folders or scripts are not modules to be
      // installed.
      if (module == u"Solvane" || module.startsWith(u'"')) continue;
      EXPECT_TRUE(qmlModulesUsed().contains(module)) << qPrintable(path) << " imports " << qPrintable(module);
    }
  }
  // Without this, an empty walk would pass with nothing checked.
  EXPECT_GT(read, 0);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  EXPECT_EQ(missingQmlModules(engine, qmlModulesUsed()), QStringList());
  // QtQuick is installed, so just the second name comes back.
  EXPECT_EQ(missingQmlModules(engine, {QStringLiteral("QtQuick"), QStringLiteral("Solvane.NotThere")}),
            QStringList{QStringLiteral("Solvane.NotThere")});

  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Must come before setSource(), which applies these properties while it creates the root object.
  view.setInitialProperties(
      {{QStringLiteral("missingModules"), QStringList{QStringLiteral("Solvane.NotThere")}}});
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/ModulesMissingPage.qml")));
  ASSERT_EQ(view.status(), QQuickView::Ready) << qPrintable(view.errors().value(0).toString());
  auto *names = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("missingModuleNames"));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->property("text").toString(), "Solvane.NotThere");
}

// Errors of the QML engine reach the log as framework errors.
TEST(AppMain, QmlErrorsAreLogged) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  test::awaitBlocking(AppLog::init());

  QQmlEngine engine;
  QQmlComponent component(&engine);
  // The width binding starts in column 8 of the second line, hence the 2:8 expected in the log.
  component.setData("import QtQuick\nItem { width: missingThing.width }",
                    QUrl(QStringLiteral("qrc:/broken.qml")));
  std::unique_ptr<QObject> object(component.create());
  // A binding that throws does not stop creation, so the object exists although the error was
  // raised.
  ASSERT_NE(object, nullptr);
  const QString log = QString::fromUtf8(read(home.file(QStringLiteral("tovin.log"))));
  EXPECT_TRUE(
      log.contains(QStringLiteral(" QT qrc:/broken.qml:2:8: ReferenceError: missingThing is not defined\n")))
      << log.toStdString();

  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
}

}  // namespace
}  // namespace solvane
