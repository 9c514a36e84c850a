/*
 * Checks how an error in a provider reaches the screen controllers and how it clears again. Small
 * number providers drive a test controller first; then the channels and sources controllers run on
 * broken and good database files, and last on a source list whose sink the test holds. Changes
 * pass through the providers before a controller updates, so the tests wait for a state instead of
 * reading it straight after a change. Where a test uses the log, it points the support folder at a
 * temp folder before it resets the log.
 */
#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/db/schema.h"
#include "domain/graph/channel_providers.h"
#include "domain/graph/provider_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "features/channels/channels_screen_controller.h"
#include "features/sources/sources_controller.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace solvane {
namespace {

class Number : public Notifier<int> {
 public:
  void set(int v) { setState(v); }

 protected:
  int build() override { return 0; }
};
// The first input reaches the controller through checkedProvider, which can fail, and the second
// is read directly. One can thus fail while the other still has a value.
const NotifierProvider<Number> firstProvider("first");
const NotifierProvider<Number> secondProvider("second");
// Fails for negative inputs.
const Provider<int> checkedProvider("checked", [](Ref &ref) {
  // Watching, not just reading, makes this run again when the input changes, which is how a later
  // valid number clears the failure.
  const int v = ref.watch(firstProvider);
  if (v < 0) throw std::runtime_error("negative");
  return v;
});

// Shows the sum of checked and second; counts its updates.
class SumController : public ProviderController {
 public:
  // Both providers are watched before the first computation, and recomputeNow runs update() inside
  // the constructor. The count is therefore 1 as soon as the object exists.
  explicit SumController(ProviderScope *scope) : ProviderController(scope, nullptr) {
    watch(checkedProvider);
    watch(secondProvider);
    recomputeNow();
  }
  int updates = 0;
  int sum = 0;

 private:
  void update() override {
    ++updates;
    // A value that cannot be read comes back empty and counts as 0. With inputs -1 and 3 the sum
    // is 0 + 3 = 3, so one failure does not take the other value away.
    const auto a = readSafely(checkedProvider);
    const auto b = readSafely(secondProvider);
    sum = (a ? *a : 0) + (b ? *b : 0);
  }
};

TEST(ProviderController, CoalescesChangesAndShowsFailuresUntilTheyClear) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(home.file(QStringLiteral("preferences.json")))),
      deviceLanguagesProvider.overrideWithValue(
          std::make_shared<const QStringList>(QStringList{QStringLiteral("en")})),
  });
  SumController c(&scope);
  ASSERT_EQ(c.updates, 1);
  QSignalSpy failure(&c, &ProviderController::failureChanged);

  scope.notifier(firstProvider).set(2);
  scope.notifier(secondProvider).set(3);
  ASSERT_TRUE(test::waitUntil([&] { return c.sum == 5; }));
  // The sum is already right at this point. Another pass of the event loop gives a surplus update
  // the chance to run, so that the count of 2, one from the constructor and one for both changes,
  // means something.
  QCoreApplication::processEvents();
  EXPECT_EQ(c.updates, 2) << "two changes in one turn make one update";
  EXPECT_FALSE(c.failed());

  scope.notifier(firstProvider).set(-1);
  ASSERT_TRUE(test::waitUntil([&] { return c.failed(); }));
  EXPECT_EQ(c.sum, 3) << "what could be read is still shown";
  EXPECT_TRUE(c.failureText().startsWith(QStringLiteral("The data could not be opened.")))
      << c.failureText().toStdString();

  scope.notifier(firstProvider).set(1);
  ASSERT_TRUE(test::waitUntil([&] { return !c.failed(); }));
  EXPECT_EQ(c.sum, 4);
  EXPECT_TRUE(c.failureText().isEmpty());
  // The failure appeared once and cleared once, so at least two signals are due.
  EXPECT_GE(failure.count(), 2);
}

TEST(ProviderController, WithoutAScopeIsFailed) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  // There is no wait here: with a null scope the failed state must already be in place when the
  // constructor returns.
  ChannelsScreenController channels(nullptr, nullptr);
  EXPECT_TRUE(channels.failed());
  EXPECT_EQ(channels.content(), ChannelsScreenController::Failed);
  SourcesController sources(nullptr, nullptr);
  EXPECT_TRUE(sources.failed());
  EXPECT_FALSE(sources.loaded());
}

// A database file that cannot be opened: both tabs leave the spinner for the
// failure text, which names the log file.
TEST(ScreenFailure, UnopenableDatabaseReachesTheTabs) {
  // Each prepare function spoils the given folder in its own way and returns the path to open. The
  // first three cases leave out the last two fields and take their defaults.
  struct Case {
    const char *what;
    std::function<QString(const QString &dir)> prepare;  // gives the database path
    const char *text = "The data could not be opened.";  // how the failure text starts
    bool namesLog = true;
  } cases[] = {
      {"a file that is not a database",
       [](const QString &dir) {
         QFile f(dir + QStringLiteral("/tovin.sqlite"));
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         // SQLite expects a fixed header at the start of a file that is not empty, and a run of
         // "x" does not match it.
         f.write(QByteArray(4096, 'x'));
         return f.fileName();
       }},
      {"a folder in place of the file",
       [](const QString &dir) {
         EXPECT_TRUE(QDir(dir).mkpath(QStringLiteral("tovin.sqlite")));
         return dir + QStringLiteral("/tovin.sqlite");
       }},
      {"a plain file in place of its folder",
       [](const QString &dir) {
         // The path returned below treats this plain file as a folder, so no database can be
         // opened or created there.
         QFile f(dir + QStringLiteral("/data"));
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         return dir + QStringLiteral("/data/tovin.sqlite");
       }},
      // The log would not help here: the text says why.
      {"a database of a newer version",
       [](const QString &dir) {
         const QString file = dir + QStringLiteral("/tovin.sqlite");
         sqlite3 *db = nullptr;
         EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
         const std::string sql = "PRAGMA user_version = " + std::to_string(schema::kVersion + 1);
         EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
         return file;
       },
       "The data was made by a newer version of Solvane", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir home;
    paths::overrideAppSupportDir(home.path());
    AppLog::resetForTesting();
    const QString logFile = QDir(home.path()).filePath(QStringLiteral("tovin.log"));
    {
      // The path is prepared first, so the damage is on disk before the database object gets it
      // and before a controller asks for data.
      auto db = std::make_shared<AppDatabase>(c.prepare(home.path()));
      ProviderScope scope({
          databaseProvider.overrideWithValue(db),
          prefsProvider.overrideWithValue(
              PreferenceStore::load(home.file(QStringLiteral("preferences.json")))),
          deviceIsTvProvider.overrideWithValue(false),
          deviceLanguagesProvider.overrideWithValue(
              std::make_shared<const QStringList>(QStringList{QStringLiteral("en")})),
      });
      ChannelsScreenController channels(&scope, nullptr);
      SourcesController sources(&scope, nullptr);
      const QString text = QString::fromUtf8(c.text);
      // Both screens and their texts are awaited as one condition, since the two controllers need
      // not fail in the same turn. The log path is required only where namesLog is set; the newer
      // version case skips it because its text already gives the reason.
      ASSERT_TRUE(test::waitUntil([&] {
        return channels.content() == ChannelsScreenController::Failed && sources.failed() &&
               channels.failureText().startsWith(text) && sources.failureText().startsWith(text) &&
               (!c.namesLog ||
                (channels.failureText().contains(logFile) && sources.failureText().contains(logFile)));
      })) << channels.content()
          << " " << sources.failureText().toStdString();
      EXPECT_FALSE(sources.loaded());
      // The log must hold the failure line in all four cases, also in the one whose text does not
      // name the log.
      QFile log(logFile);
      ASSERT_TRUE(log.open(QIODevice::ReadOnly));
      EXPECT_TRUE(log.readAll().contains("screen shows a failure: ")) << "the text sends the user to the log";
    }
  }
}

// The counterpart of the broken files: the path names a file that does not exist yet, so a new,
// empty database has to end in "no channels" and not in a failure.
TEST(ScreenFailure, AGoodDatabaseLoads) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  auto db = std::make_shared<AppDatabase>(home.file(QStringLiteral("tovin.sqlite")));
  ProviderScope scope({
      databaseProvider.overrideWithValue(db),
      prefsProvider.overrideWithValue(PreferenceStore::load(home.file(QStringLiteral("preferences.json")))),
      deviceIsTvProvider.overrideWithValue(false),
  });
  ChannelsScreenController channels(&scope, nullptr);
  SourcesController sources(&scope, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return sources.loaded(); }));
  ASSERT_TRUE(test::waitUntil([&] { return channels.content() == ChannelsScreenController::NoChannels; }))
      << channels.content();
  EXPECT_FALSE(sources.failed());
  EXPECT_FALSE(channels.failed());
}

// An exception_ptr does not give access to its exception directly, so it is thrown again and
// caught to get the message. A null pointer gives "none", which keeps the assertion output
// readable when nothing has failed.
std::string what(const std::exception_ptr &e) {
  if (!e) return "none";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return x.what();
  }
}

// A failure after loading: the properties QML binds are announced with the
// failed state already in place, and a new value clears it again.
TEST(ScreenFailure, AFailureAfterLoadingIsAnnouncedWithTheFailedState) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  // This is filled when sourcesProvider is first built, which a controller causes by reading it.
  // The wait for the loaded state below therefore has to come before rows is used.
  std::optional<StreamSink<std::vector<Source>>> rows;
  ProviderScope scope({
      databaseProvider.overrideWithValue(
          std::make_shared<AppDatabase>(home.file(QStringLiteral("tovin.sqlite")))),
      prefsProvider.overrideWithValue(PreferenceStore::load(home.file(QStringLiteral("preferences.json")))),
      deviceIsTvProvider.overrideWithValue(false),
      deviceLanguagesProvider.overrideWithValue(
          std::make_shared<const QStringList>(QStringList{QStringLiteral("en")})),
      sourcesProvider.overrideWith([&](Ref &, StreamSink<std::vector<Source>> sink) {
        // An empty list is sent at once so that both tabs finish loading; the failure then hits
        // screens that already show something.
        sink.data(std::vector<Source>{});
        rows = sink;
      }),
      sourceHealthProvider.overrideWithValue(SourceHealthMap{}),
      // The channel lists follow the source rows, as the real ones do.
      mergedChannelsProvider.overrideWith([](Ref &ref) {
        // The error is passed on as an error. Without this the channels tab would go on showing an
        // empty list while the source rows have failed.
        const auto sources = ref.watch(sourcesProvider);
        return sources.hasError() ? AsyncValue<MergedChannelList>::error(sources.error())
                                  : AsyncValue<MergedChannelList>::data(MergedChannelList{});
      }),
      channelsProvider.overrideWith([](Ref &ref) { return ref.watch(mergedChannelsProvider); }),
  });
  ChannelsScreenController channelsTab(&scope, nullptr);
  SourcesController sourcesTab(&scope, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    return sourcesTab.loaded() && channelsTab.content() == ChannelsScreenController::NoChannels;
  })) << channelsTab.content()
      << " " << what(channelsTab.failure()) << " / " << what(sourcesTab.failure());

  // The slots record the state at the moment of the signal, which is what a QML binding would read
  // then. Checking the state afterwards would miss a signal sent before the failed state was set.
  std::vector<int> contentSeen;
  std::vector<bool> loadedSeen;
  QObject::connect(&channelsTab, &ChannelsScreenController::changed,
                   [&] { contentSeen.push_back(channelsTab.content()); });
  QObject::connect(&sourcesTab, &SourcesController::inputsChanged,
                   [&] { loadedSeen.push_back(sourcesTab.loaded()); });
  rows->error(std::runtime_error("rows lost"));
  ASSERT_TRUE(test::waitUntil([&] { return channelsTab.failed() && sourcesTab.failed(); }));
  ASSERT_FALSE(contentSeen.empty());
  // The last entry is the one that counts: earlier signals may carry a state in between, but the
  // final one must already show the failure.
  EXPECT_EQ(contentSeen.back(), ChannelsScreenController::Failed);
  ASSERT_FALSE(loadedSeen.empty());
  EXPECT_FALSE(loadedSeen.back());

  // Fresh data through the same sink must clear the failure, and the last recorded signals must
  // carry the recovered state.
  rows->data(std::vector<Source>{});
  ASSERT_TRUE(test::waitUntil([&] { return !channelsTab.failed() && !sourcesTab.failed(); }));
  EXPECT_EQ(contentSeen.back(), ChannelsScreenController::NoChannels);
  EXPECT_TRUE(loadedSeen.back());
}

}  // namespace
}  // namespace solvane
