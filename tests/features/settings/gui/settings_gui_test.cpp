// The settings tab in a real window, driven by the keyboard alone: switches,
// a drop-down, the quality drop-downs that come and go, the adult filter
// behind the PIN and the guide-address dialog.

#include "data/db/app_database.h"
#include "domain/guide/epg_controller.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"
#include "features/settings/settings_controller.h"
#include "support/http_server.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The host is written inline so the settings page fills a known 900 by 700 area without the rest
// of the application around it.
const char *kHost = R"(
import QtQuick
import Solvane

SettingsScreen { width: 900; height: 700 }
)";

// Runs the page on a database and a preference file of its own in a temporary folder, so each test
// starts from the default settings. The tests press keys in the window and then compare the
// providers, the stored preferences and the items on the page.
class SettingsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_shared<AppDatabase>(dir_.file("tovin.sqlite"));
    prefs_ = PreferenceStore::load(dir_.file("preferences.json"));
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db_), prefsProvider.overrideWithValue(prefs_),
        deviceIsTvProvider.overrideWithValue(false)});
    // The root scope is set before the page is created. The language is fixed to English because
    // the tests compare texts.
    ProviderScope::setRoot(scope_.get());
    (void)scope_->notifier(localeProvider).set(QStringLiteral("en"));
    scope_->flush();
    QString error;
    page_ = test::showHost(view_, kHost, QUrl(QStringLiteral("qrc:/settings_host.qml")), error);
    ASSERT_TRUE(page_) << error.toStdString();
    // Key presses and focus need a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  void TearDown() override {
    view_.close();
    // Cleared here, while the scope still exists; the scope itself is destroyed later, with the
    // members.
    ProviderScope::setRoot(nullptr);
  }

  // Through the visual children: the setting rows are made by repeaters.
  QQuickItem *item(const char *name) {
    const QString wanted = QString::fromLatin1(name);
    return test::findVisual(page_, [&wanted](QQuickItem *i) { return i->objectName() == wanted; });
  }
  // Gives the row the keyboard focus and presses a key.
  void press(const char *row, int key = Qt::Key_Return) {
    // The pointer is filled inside the wait below, so it is valid once that wait succeeds. A
    // failure leaves only this helper, not the test that called it.
    QQuickItem *tile = nullptr;
    // The rows come from the setting table once the page has its controller.
    ASSERT_TRUE(test::waitFor(row, [&] { return (tile = item(row)) != nullptr; }));
    // The tile names the inner item that takes its keys; focusing the tile itself would not be the
    // same.
    tile->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
    QTest::keyClick(&view_, static_cast<Qt::Key>(key));
  }
  void key(Qt::Key k) { QTest::keyClick(&view_, k); }
  void type(const QString &text) {
    // One key click per character, through Latin-1: a character outside that set cannot be typed
    // this way.
    for (const QChar c : text) QTest::keyClick(&view_, c.toLatin1());
  }
  QObject *focusedNamed(const char *name) {
    // Asks the application and not the view, so a field inside a dialog is found as well. The
    // result is null both when nothing has the focus and when another object has it.
    QObject *focus = QGuiApplication::focusObject();
    return focus && focus->objectName() == QLatin1String(name) ? focus : nullptr;
  }

  // The folder comes first so that it is destroyed last, after the database and the preferences
  // that keep files in it. The view goes before the scope for the same reason.
  test::TempDir dir_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<PreferenceStore> prefs_;
  std::unique_ptr<ProviderScope> scope_;
  QQuickView view_;
  QQuickItem *page_ = nullptr;
};

TEST_F(SettingsGui, SwitchesAndDropDownsChangeByKeyboard) {
  press("dataSaverTile");
  EXPECT_TRUE(test::waitUntil([&] { return prefs_->getBool("dataSaver") == true; }));
  // The same switch is turned on with Return and off again with Space, so both keys are covered.
  press("dataSaverTile", Qt::Key_Space);
  EXPECT_TRUE(test::waitUntil([&] { return prefs_->getBool("dataSaver") == false; }));

  // 15, 30, 60, 90 with 30 chosen: one step down is 60.
  press("timeshiftTile");
  // The menu is looked up through the tile's QObject children, since a popup is not among its
  // visual children.
  QObject *popup = item("timeshiftTile")->findChild<QObject *>(QStringLiteral("choiceMenu"));
  ASSERT_TRUE(popup);
  // The menu must be open before the next keys, or Down would be handled by the page instead of
  // the list.
  ASSERT_TRUE(test::waitUntil([&] { return popup->property("opened").toBool(); }));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([&] { return scope_->read(timeshiftMinutesProvider) == 60; }));
  // Read without a wait: once the provider gives 60, the preference must already be stored.
  EXPECT_EQ(prefs_->getInt("timeshiftMinutes"), 60);

  // The quality drop-downs leave with the filter and come back with their values.
  test::awaitBlocking(scope_->notifier(minQualityProvider).set(720));
  press("qualityOnlyTile");
  // The tile is still found while it is hidden, so leaving the page here means invisible, not
  // destroyed.
  EXPECT_TRUE(test::waitUntil([&] { return !item("minQualityTile")->isVisible(); }));
  EXPECT_FALSE(item("maxLoadTile")->isVisible());
  press("qualityOnlyTile");
  EXPECT_TRUE(test::waitUntil([&] { return item("minQualityTile")->isVisible(); }));
  // The stored 720 has to come back as its label, 720p+.
  EXPECT_EQ(item("minQualityTile")->property("currentLabel").toString(), QStringLiteral("720p+"));
}

// The setting rows come from the setting table: the arrows still walk them
// in page order, across the section titles, and back.
TEST_F(SettingsGui, ArrowsWalkTheSettingRowsInPageOrder) {
  const char *order[] = {"dataSaverTile",  "timeshiftTile", "autoScanTile", "qualityOnlyTile",
                         "minQualityTile", "maxLoadTile",   "wifiOnlyTile", "concurrencyTile"};
  // The tile's own property is asked, because the real focus sits on an item inside it. The null
  // check covers a row that is not there yet.
  const auto focused = [this](const char *name) {
    return test::waitUntil([&] { return item(name) && item(name)->property("focused").toBool(); });
  };
  item(order[0])->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  ASSERT_TRUE(focused(order[0]));
  // Row 0 already has the focus, so each Down is checked against the next name, from index 1 to 7.
  for (std::size_t i = 1; i < std::size(order); ++i) {
    key(Qt::Key_Down);
    EXPECT_TRUE(focused(order[i])) << order[i];
  }
  // The walk ended on index 7 of 8, so one step up must land on index 8 - 2 = 6, the wifiOnlyTile.
  key(Qt::Key_Up);
  EXPECT_TRUE(focused(order[std::size(order) - 2]));
}

TEST_F(SettingsGui, HidingAdultContentOffAsksThePinAndEscapeKeepsItOn) {
  // The PIN is stored first so that switching the filter off has something to ask for.
  test::await(scope_->notifier(parentalProvider).setPin(QStringLiteral("1234")));
  press("hideAdultTile");
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("pinInput") != nullptr; }));
  key(Qt::Key_Escape);
  // The setting is read only after the PIN field has lost the focus, when the cancelled question
  // is over. The filter was never switched on here: the test relies on it being on by default.
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("pinInput") == nullptr; }));
  EXPECT_TRUE(scope_->read(hideAdultProvider));
  EXPECT_TRUE(item("hideAdultTile")->property("checked").toBool());

  press("hideAdultTile");
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("pinInput") != nullptr; }));
  // The second round differs only in the answer: the right PIN lets the same press take effect.
  type(QStringLiteral("1234"));
  key(Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([&] { return !scope_->read(hideAdultProvider); }));
  EXPECT_EQ(prefs_->getBool("hideAdult"), false);
}

TEST_F(SettingsGui, GuideAddressDialogRefusesOtherSchemesAndStoresTheTrimmedAddress) {
  test::HttpServer server;  // no route: the guide fails, so the error line shows
  press("addGuideLinkTile");
  QObject *field = nullptr;
  // The assignment inside the condition keeps the field for later, when its text is cleared.
  ASSERT_TRUE(test::waitUntil([&] { return (field = focusedNamed("guideUrlField")) != nullptr; }));
  type(QStringLiteral("ftp://127.0.0.1/guide.xml"));
  key(Qt::Key_Return);
  // The search starts at the window's content item and not at the page, since the dialog is not
  // part of the page's own tree.
  QQuickItem *error =
      page_->window()->contentItem()->findChild<QQuickItem *>(QStringLiteral("guideUrlError"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(test::waitUntil([&] { return error->isVisible(); }));
  // A visible error is not enough: the refused address must not have been stored either.
  EXPECT_TRUE(scope_->read(manualEpgUrlsProvider)->isEmpty());

  // The dialog stays open after the refusal with the old text in it, so the field is emptied
  // before typing again.
  field->setProperty("text", QString());
  // An upper-case scheme must be accepted, and stored as typed. The blanks around the address must
  // be gone, as the comparison below is exact.
  const QString address = server.url(QStringLiteral("/guide.xml")).toString().replace("http:", "HTTP:");
  type(QStringLiteral("  ") + address + QStringLiteral("  "));
  key(Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([&] { return *scope_->read(manualEpgUrlsProvider) == QStringList{address}; }));
  // Waits for the refresh to end with at least one failure; checking only for the end could
  // succeed before the refresh has begun.
  EXPECT_TRUE(test::waitUntil([&] {
    const auto state = scope_->read(epgControllerProvider);
    return !state->refreshing && state->failed > 0;
  }));
  QQuickItem *status = item("guideStatusTile");
  EXPECT_TRUE(test::waitUntil(
      [&] { return status->property("subtitle").toString().startsWith("Part of the guide"); }));
}

// The backup card's own steps behind the platform dialogs: the offered
// name, the saved bytes, and the messages of a restore.
TEST_F(SettingsGui, SavedBackupRestoresAndAFileThatIsNoBackupSaysSo) {
  // One source and one favorite, the very counts the restore message must name later.
  test::await(db_->addSource(SourcesCompanion::insert("News", OptText("http://127.0.0.1/news.m3u"))));
  test::await(db_->addFavorite("k1", "One"));
  auto *controller = qobject_cast<SettingsController *>(page_->property("controller").value<QObject *>());
  ASSERT_TRUE(controller);
  QUrl offered;
  QStringList snacks;
  QObject::connect(controller, &SettingsController::backupReady, [&](const QUrl &file) { offered = file; });
  QObject::connect(controller, &SettingsController::snack, [&](const QString &text) { snacks << text; });

  press("saveBackupTile");
  // Pressing the tile does not save to a chosen place yet; it makes the backup and offers its file
  // through the signal.
  ASSERT_TRUE(test::waitUntil([&] { return offered.isValid(); }));
  EXPECT_EQ(offered.fileName(), QStringLiteral("tovin-backup-%1.json")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
  const QUrl saved = QUrl::fromLocalFile(dir_.file(QStringLiteral("chosen.json")));
  // Stands in for the answer of the file dialog. The message is compared at once, so the save must
  // be finished when the call returns.
  controller->saveBackup(saved);
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Backup saved")});

  // Into a fresh profile: the page's scope is switched for the restore.
  test::TempDir other;
  auto db = std::make_shared<AppDatabase>(other.file("tovin.sqlite"));
  // A second scope with an empty database, so whatever is found there afterwards came from the
  // backup. The startup provider is replaced by one that finishes at once, which keeps the real
  // startup out of the restore.
  ProviderScope scope(std::vector<Override>{
      databaseProvider.overrideWithValue(db),
      prefsProvider.overrideWithValue(PreferenceStore::load(other.file("preferences.json"))),
      deviceIsTvProvider.overrideWithValue(false),
      startupProvider.overrideWith([](Ref &) -> QCoro::Task<Unit> { co_return Unit{}; })});
  (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
  SettingsController restoring(&scope, nullptr);
  QObject::connect(&restoring, &SettingsController::snack, [&](const QString &text) { snacks << text; });
  restoring.restoreBackup(saved, page_);
  // Both controllers add to the same list of messages, so the count goes on: the save was the
  // first, this restore is the second.
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 2; }));
  EXPECT_EQ(snacks[1], QStringLiteral("Backup restored: 1 source, 1 favorite"));
  // The message could be right with nothing written, so the new database is asked as well.
  EXPECT_EQ(test::await(db->allSources()).size(), 1u);

  QFile notes(other.file(QStringLiteral("notes.txt")));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  // The bytes 0xff and 0xfe never occur in UTF-8, so this cannot be read as text, let alone as
  // JSON.
  notes.write("\xff\xfe not text");
  // Closed before the restore so that the bytes are in the file when it is read.
  notes.close();
  restoring.restoreBackup(QUrl::fromLocalFile(notes.fileName()), page_);
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 3; }));
  EXPECT_EQ(snacks[2], QStringLiteral("This file isn't a backup of this app"));
}

// Saving by keys alone through the picker; a file that cannot be written or
// read says why.
TEST_F(SettingsGui, BackupGoesThroughThePickerAndFailuresSayWhy) {
  auto *controller = qobject_cast<SettingsController *>(page_->property("controller").value<QObject *>());
  ASSERT_TRUE(controller);
  QStringList snacks;
  QObject::connect(controller, &SettingsController::snack, [&](const QString &text) { snacks << text; });
  auto *picker = page_->findChild<QObject *>("saveBackupDialog");
  ASSERT_TRUE(picker);

  press("saveBackupTile");
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("filePickerName"); }));
  const QString target = dir_.file(QStringLiteral("typed.json"));
  // The name field starts with the offered name; selecting it all makes the typed path replace it
  // instead of being added to it.
  QTest::keySequence(&view_, QKeySequence::SelectAll);
  for (const QChar c : target) QTest::keyClick(&view_, c.toLatin1());
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 1; }));
  EXPECT_EQ(snacks[0], QStringLiteral("Backup saved"));
  // The message is checked against the disk: the file must exist at the typed path and hold
  // something.
  EXPECT_TRUE(QFileInfo(target).size() > 0);
  EXPECT_TRUE(test::waitUntil([&] { return !picker->property("visible").toBool(); }));

  // This time the picker is left with Escape, and the save is called directly with a path that
  // must fail.
  press("saveBackupTile");
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("filePickerName"); }));
  key(Qt::Key_Escape);
  // The first half of the test created typed.json as a plain file, so no file can be made below
  // it, whatever rights the user has.
  const QString blocked =
      dir_.file(QStringLiteral("typed.json/inside.json"));  // a file stands where a folder must
  controller->saveBackup(QUrl::fromLocalFile(blocked));
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 2; }));
  EXPECT_EQ(snacks[1], QStringLiteral("Could not save ") + blocked +
                           QStringLiteral(": the file or folder does not exist"));

  // Nothing has created this file, so the restore fails on opening it and not on its content.
  const QString gone = dir_.file(QStringLiteral("gone.json"));
  controller->restoreBackup(QUrl::fromLocalFile(gone), page_);
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 3; }));
  EXPECT_EQ(snacks[2],
            QStringLiteral("Could not read ") + gone + QStringLiteral(": the file or folder does not exist"));

  // In Hebrew the reason is Hebrew, and the path keeps its leading "/" in its own isolate.
  (void)scope_->notifier(localeProvider).set(QStringLiteral("he"));
  scope_->flush();
  press("saveBackupTile");
  ASSERT_TRUE(test::waitUntil([&] { return focusedNamed("filePickerName"); }));
  key(Qt::Key_Escape);
  controller->saveBackup(QUrl::fromLocalFile(blocked));
  ASSERT_TRUE(test::waitUntil([&] { return snacks.size() == 4; }));
  // U+2068 opens a text isolate and U+2069 closes it. The path and the reason each get one, so the
  // right-to-left sentence around them cannot move the slashes or the colon between the two.
  EXPECT_EQ(snacks[3], QString::fromUtf16(u"לא ניתן לשמור את \u2068") + blocked +
                           QString::fromUtf16(u"\u2069: \u2068הקובץ או התיקייה לא קיימים\u2069"));
}

}  // namespace
}  // namespace solvane
