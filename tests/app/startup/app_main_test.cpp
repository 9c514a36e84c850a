#include "app/app_main.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

#include <memory>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "app/state/roots.h"
#include "core/app_log.h"
#include "data/db/app_database.h"
#include "core/app_paths.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace solvane {
namespace {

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
  {
    QFile legacy(documents + QStringLiteral("/tovin.sqlite"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("old database");
  }

  QQuickView view;
  test::await(appMain(view));

  EXPECT_EQ(view.source(), QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  const QString log = QString::fromUtf8(read(support + QStringLiteral("/tovin.log")));
  const QStringList lines = log.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" --- start v1.5.5 ") + AppLog::systemText())) << lines[0].toStdString();
  // The start line comes before the database copy's line.
  EXPECT_TRUE(lines[1].contains(QStringLiteral(" moved database from Documents to "))) << lines[1].toStdString();
  EXPECT_EQ(read(support + QStringLiteral("/tovin.sqlite")), "old database");
  EXPECT_FALSE(detectTv().result());

  // The root scope holds the injected roots.
  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->read(databaseProvider)->filePath(), support + QStringLiteral("/tovin.sqlite"));
  EXPECT_NE(scope->read(prefsProvider), nullptr);
  EXPECT_FALSE(scope->read(deviceIsTvProvider));

  paths::overrideAppSupportDir({});
  paths::overrideDocumentsDir({});
  AppLog::resetForTesting();
}

// Errors of the QML engine reach the log as framework errors.
TEST(AppMain, QmlErrorsAreLogged) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  AppLog::init().waitForFinished();

  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nItem { width: missingThing.width }", QUrl(QStringLiteral("qrc:/broken.qml")));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr);
  const QString log = QString::fromUtf8(read(home.file(QStringLiteral("tovin.log"))));
  EXPECT_TRUE(log.contains(QStringLiteral(" QT qrc:/broken.qml:2:8: ReferenceError: missingThing is not defined\nnull\n")))
      << log.toStdString();

  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
}

}  // namespace
}  // namespace solvane
