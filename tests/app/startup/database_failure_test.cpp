// A start on a database file that does not open: the failure page names the
// problem and the file, and its button moves the file aside so the program
// starts on a new one. Its own process: the entry runs once per process.

#include "app/app_main.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <functional>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Returns an empty array when the file cannot be opened.
QByteArray read(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here leaves only this helper; the test that called it runs on with the failure
// recorded.
void write(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(DatabaseFailurePage, NamesTheFileAndMovesItAsideToStartAfresh) {
  test::TempDir home;
  const QString support = home.file(QStringLiteral("support"));
  paths::overrideAppSupportDir(support);
  paths::overrideDocumentsDir(home.file(QStringLiteral("documents")));
  AppLog::resetForTesting();
  ASSERT_TRUE(QDir().mkpath(support));
  {
    // The language is stored on disk before the start, since the page's text is compared in
    // English below.
    auto prefs = PreferenceStore::load(support + QStringLiteral("/") +
                                       QString::fromLatin1(PreferenceStore::kFileName));
    test::awaitBlocking(prefs->setString(QStringLiteral("locale"), QStringLiteral("en")));
    prefs->waitForWrites();
  }
  const QString file = support + QStringLiteral("/tovin.sqlite");
  // The text looks like the start of a database, but SQLite expects a zero byte after it and finds
  // 0x5a, so the file is rejected.
  const QByteArray garbage = QByteArray("SQLite format 3").append(QByteArray(8192, '\x5a'));
  write(file, garbage);
  // A companion file with known content, to show later that it moves together with the database.
  write(file + QStringLiteral("-wal"), "log of the broken file");

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);  // as the program's window
  view.resize(1280, 720);
  view.show();
  view.requestActivate();
  // An item gets active focus only in an active window, and the key press below depends on that
  // focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // Kept and not awaited: the entry stays suspended until the page's button is pressed, which this
  // test does itself further down.
  auto starting = appMain(view);

  QQuickItem *page = nullptr;
  ASSERT_TRUE(test::waitFor("the failure page", [&] {
    // Read again on each poll, because the view has no root object until a source has loaded.
    page = view.rootObject();
    return page && page->objectName() == QStringLiteral("databaseFailurePage");
  }));
  const auto *message = page->findChild<QQuickItem *>(QStringLiteral("databaseFailureMessage"));
  ASSERT_NE(message, nullptr);
  const QString text = message->property("text").toString();
  EXPECT_TRUE(text.contains(QStringLiteral("is damaged and cannot be read"))) << text.toStdString();
  EXPECT_TRUE(text.contains(file)) << text.toStdString();

  // Drawn: the button's accent fill where the button is, the page around it.
  auto *button = page->findChild<QQuickItem *>(QStringLiteral("databaseMoveAsideButton"));
  ASSERT_NE(button, nullptr);
  // The page gives its button the focus by itself; nothing here moves it there.
  ASSERT_TRUE(test::waitFor("the button has the focus", [&] { return button->hasActiveFocus(); }));
  const QImage shot = view.grabWindow();
  const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
  // Scene coordinates are logical while the grabbed image is in physical pixels. At a ratio of 2,
  // a button at x 100 and 50 wide covers 100 pixels from x 200.
  const QRect box =
      QRectF(area.topLeft() * shot.devicePixelRatio(), area.size() * shot.devicePixelRatio()).toRect();
  // The focus ring around the button (the offscreen platform leaves out
  // the style's fill, which is a layer) and the message's letters.
  const auto count = [&](const QRect &r, const std::function<bool(const QColor &)> &is) {
    int n = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <= in both
    // loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += is(shot.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // All three channels must be above 200, so a strongly coloured pixel does not count.
  const auto light = [](const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
  // The box grows by 4 pixels on each side to take in the ring. More light pixels than the box is
  // wide means more than one full row of it: a box 300 wide needs at least 301.
  EXPECT_GT(count(box.adjusted(-4, -4, 4, 4), light), box.width()) << "no focus ring";
  const QRectF said = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
  EXPECT_GT(
      count(QRectF(said.topLeft() * shot.devicePixelRatio(), said.size() * shot.devicePixelRatio()).toRect(),
            light),
      200)
      << "the message is not drawn";
  // A point near the window's corner, away from the controls, stands for the page's dark
  // background.
  const QColor around = shot.pixelColor(4, 4);
  EXPECT_LT(around.green(), 40) << qPrintable(around.name());
  // With the variable set, the picture is kept at the path it holds, to look at by eye.
  if (qEnvironmentVariableIsSet("SOLVANE_SHOT")) shot.save(qEnvironmentVariable("SOLVANE_SHOT"));

  // The remote's Select on the focused button.
  QTest::keyClick(&view, Qt::Key_Return);
  // The key press lets the suspended entry go on; once its task is done the view has changed from
  // the failure page to the application.
  test::await(std::move(starting));
  EXPECT_EQ(view.source(), QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));

  QStringList aside = QDir(support).entryList({QStringLiteral("tovin.sqlite.broken-*")}, QDir::Files);
  // Sorting puts the bare name first, as it is the beginning of the other two, then -shm before
  // -wal. The test wrote no -shm itself, yet the start leaves one to be moved.
  aside.sort();
  ASSERT_EQ(aside.size(), 3) << aside.join(u' ').toStdString();
  EXPECT_EQ(aside[1], aside[0] + QStringLiteral("-shm"));
  EXPECT_EQ(aside[2], aside[0] + QStringLiteral("-wal"));
  EXPECT_EQ(read(support + QStringLiteral("/") + aside[0]), garbage);
  EXPECT_EQ(read(support + QStringLiteral("/") + aside[2]), "log of the broken file");

  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);
  const auto db = scope->read(databaseProvider);
  EXPECT_EQ(db->filePath(), file);
  // Waits for the new database to be open before its file is read, since it takes over the old
  // name.
  test::await(db->opened());
  EXPECT_NE(read(file), garbage);
  const QString log = QString::fromUtf8(read(support + QStringLiteral("/tovin.log")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("start: moved the database aside to ") + file + QStringLiteral(".broken-")))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("PRAGMA"))) << log.toStdString();

  paths::overrideAppSupportDir({});
  paths::overrideDocumentsDir({});
  AppLog::resetForTesting();
}

}  // namespace
}  // namespace solvane
