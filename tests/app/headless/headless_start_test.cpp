/*
 * Starts the real application over a temporary home and follows it through its startup job. The
 * preferences are written first, so that the job has nothing to fetch; appMain then builds the
 * root scope, and the test reads the log, the database and the settings that result. The order
 * matters: the path overrides and the seeded file must be in place before appMain runs. At the end
 * the file's inode shows whether the start rewrote the preferences.
 */
#include "app/app_main.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/db/schema.h"
#include "data/db/sqlite_db.h"
#include "data/sources/source_catalog.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/sources/refreshing_sources.h"
#include "domain/startup/startup.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QQuickView>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace solvane {
namespace {

QString readText(const QString &path) {
  // A file that cannot be opened reads as empty text, which then fails the check of the log's
  // first line.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The catalogue counts as handled and automatic checks are off, so the job
// finds nothing to download (the replacement search would add its source
// and store its summary).
void seedPreferences(const QString &file) {
  auto prefs = PreferenceStore::load(file);
  QStringList ids;
  for (const CatalogSource &c : kSourceCatalog()) ids << c.id;
  ids.sort();  // as a start stores them
  test::awaitBlocking(prefs->setStringList(QStringLiteral("seededCatalogIds"), ids));
  test::awaitBlocking(prefs->setBool(QStringLiteral("lifestyleListsOn"), true));
  test::awaitBlocking(prefs->setBool(QStringLiteral("autoScan"), false));
  // The file has to be on disk before the test takes its inode, or a late write would look like
  // one made by the start.
  prefs->waitForWrites();
}

TEST(HeadlessStart, RealRootsThenTheStartupJob) {
  test::TempDir home;
  const QString support = home.file(QStringLiteral("support"));
  // The overrides and the log's reset are process-wide, so they come before anything asks for a
  // path and are undone at the end for later tests.
  paths::overrideAppSupportDir(support);
  paths::overrideDocumentsDir(home.file(QStringLiteral("documents")));
  AppLog::resetForTesting();
  ASSERT_TRUE(QDir().mkpath(support));
  const QString prefsFile = support + QStringLiteral("/") + QString::fromLatin1(PreferenceStore::kFileName);
  seedPreferences(prefsFile);
  struct stat seeded {};
  ASSERT_EQ(::stat(QFile::encodeName(prefsFile).constData(), &seeded), 0);

  QQuickView view;
  test::await(appMain(view));
  const QString log = readText(support + QStringLiteral("/tovin.log"));
  EXPECT_TRUE(log.section(QLatin1Char('\n'), 0, 0)
                  .endsWith(QStringLiteral(" --- start v1.5.5 ") + AppLog::systemText()))
      << log.toStdString();

  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);
  const auto result = test::await(whenSettled(*scope, startupProvider));
  ASSERT_TRUE(result.hasValue()) << result.errorMessage().toStdString();
  EXPECT_TRUE(scope->read(refreshingSourcesProvider)->isEmpty());

  const auto db = scope->read(databaseProvider);
  EXPECT_EQ(db->filePath(), support + QStringLiteral("/tovin.sqlite"));
  EXPECT_TRUE(QFile::exists(db->filePath()));
  const std::int64_t version = test::await(db->runJob<std::int64_t>([](dbdetail::SqliteDb &sql) {
    sqlite3_stmt *st = nullptr;
    // The value stays -1 if the statement cannot be prepared or gives no row, so a failed query
    // does not pass for a schema version. Finalizing a null statement does nothing.
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(sql.handle(), "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return v;
  }));
  EXPECT_EQ(version, schema::kVersion);
  EXPECT_TRUE(test::await(db->allSources()).empty());
  EXPECT_EQ(scope->read(prefsProvider)->getBool(QStringLiteral("lifestyleListsOn")), true);
  EXPECT_FALSE(log.contains(QStringLiteral("startup failed")));
  // A start that changes no setting leaves the file alone (on a full disk a
  // rewrite could only fail).
  scope->read(prefsProvider)->waitForWrites();
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(prefsFile).constData(), &after), 0);
  // Replacing a file through a temporary one and a rename gives its path a new inode, so an
  // unchanged number means no such replacement took place.
  EXPECT_EQ(after.st_ino, seeded.st_ino) << "the preferences were rewritten";

  paths::overrideAppSupportDir({});
  paths::overrideDocumentsDir({});
  AppLog::resetForTesting();
}

}  // namespace
}  // namespace solvane
