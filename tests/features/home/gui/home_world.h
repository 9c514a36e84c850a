#pragma once

// A seeded profile for the home tab: sample channels in several categories,
// favourites and watch history in a real database, and a scope over them.
// Tests and the picture tool open the real root application on it.

#include "data/db/app_database.h"
#include "data/db/schema.h"
#include "data/db/sqlite_db.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"
#include "support/wait.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace solvane::test {

struct HomeWorldOptions {
  bool empty = false;      // no channels at all (no sources)
  bool allHidden = false;  // every channel hidden by the quality filter
  bool tv = false;         // the device is a television
  bool library = false;    // the built-in library's lists among the sources, offline
  int favorites = 6;
  int history = 5;
  // Gives channel i its logo address (none when empty).
  std::function<QString(int)> logoOf;
};

inline std::vector<Channel> homeSampleRows(const HomeWorldOptions &options) {
  static const char *const names[] = {"Kan 11",     "Reshet 13", "Keshet 12", "i24 News",    "Nova",
                                      "Sport 5",    "Music One", "Toons",     "Cinema One",  "Docu",
                                      "Al Jazeera", "Pervyi",    "France 24", "Weather Now", "Travel",
                                      "Euronews",   "Kids Club", "Jazz FM",   "Action Max",  "Nature"};
  static const char *const groups[] = {"News",        "Sports", "Music;Entertainment", "Kids", "Movies",
                                       "Documentary", "News",   "Entertainment",       "",     "Travel"};
  std::vector<Channel> rows;
  if (options.empty) return rows;
  for (int i = 0; i < 160; ++i) {
    Channel row;
    row.id = i + 1;
    row.sourceId = 1;
    row.position = i;
    row.setName(i < 20 ? QString::fromUtf8(names[i])
                       : QStringLiteral("%1 %2").arg(QString::fromUtf8(names[i % 20])).arg(i / 20 + 1));
    row.setUrl(QStringLiteral("http://127.0.0.1/stream/%1.m3u8").arg(i));
    if (groups[i % 10][0] != '\0') row.groupTitle = QString::fromUtf8(groups[i % 10]);
    if (options.logoOf) {
      const QString logo = options.logoOf(i);
      if (!logo.isEmpty()) row.setLogo(logo);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Owns the folder, the database and the scope; installs the scope as the
// program's root.
class HomeWorld {
 public:
  explicit HomeWorld(const HomeWorldOptions &options = {}, const QString &lang = QStringLiteral("en"))
      : rows_(homeSampleRows(options)) {
    HealthByUrl health;
    for (const Channel &row : rows_) {
      StreamHealthData h;
      h.url = row.url().toString();
      h.status = QStringLiteral("ok");
      h.height = 1080;
      health.insert(row.url().toString(), h);
    }
    merged_ = mergeChannels(rows_, health);
    const auto value = AsyncValue<MergedChannelList>::data(merged_);
    const auto shown = options.allHidden ? AsyncValue<MergedChannelList>::data(MergedChannelList{}) : value;
    prefs_ = PreferenceStore::load(dir_.filePath("preferences.json"));
    db_ = std::make_shared<AppDatabase>(dir_.filePath("tovin.sqlite"));
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db_),
        prefsProvider.overrideWithValue(prefs_),
        deviceIsTvProvider.overrideWithValue(options.tv),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(
            options.library ? librarySources() : std::vector<Source>{})),
        logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()),
        mergedChannelsProvider.overrideWithValue(value),
        channelsProvider.overrideWithValue(shown),
        // No start-up job: its guide, reminder and recording services would
        // go on working on this scope after a test is done with it.
        startupProvider.overrideWith([](Ref &) -> QCoro::Task<Unit> { co_return Unit{}; }),
    });
    ProviderScope::setRoot(scope_.get());
    (void)scope_->notifier(localeProvider).set(lang);
    // Favourites from the end of the list, history from its middle, the
    // most recent watched last.
    for (int i = 0; i < options.favorites && i < static_cast<int>(merged_.size()); ++i) {
      const auto &c = merged_[merged_.size() - 1 - static_cast<std::size_t>(i * 7)];
      test::awaitBlocking(db_->addFavorite(c->key, c->name));
    }
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < options.history && 3 + i * 5 < static_cast<int>(merged_.size()); ++i) {
      const auto &c = merged_[static_cast<std::size_t>(3 + i * 5)];
      test::awaitBlocking(db_->recordWatching(c->key, c->name, 20));
      // Ten minutes apart, the first one newest, so the order is fixed.
      test::awaitBlocking(db_->runJob<void>([key = c->key, at = now - i * 600](dbdetail::SqliteDb &db) {
        dbdetail::Stmt st = db.prepare("UPDATE watch_history SET last_watched = ? WHERE channel_key = ?");
        st.bind(1, at);
        st.bind(2, key);
        st.exec();
        db.announce(schema::kWatchHistory);
      }));
    }
    scope_->flush();
  }
  ~HomeWorld() { ProviderScope::setRoot(nullptr); }
  // A source of the user's, then one per list of the built-in library, as
  // the start-up job seeds them, each failed for want of a network.
  static std::vector<Source> librarySources() {
    std::vector<Source> out(1);
    out[0].id = 1;
    out[0].name = QStringLiteral("Loopback");
    out[0].url = QStringLiteral("http://127.0.0.1:8765/list.m3u");
    out[0].refreshHours = 24;
    out[0].channelCount = 6;
    out[0].lastRefreshed = QDateTime::currentDateTime();
    for (const CatalogSource &c : kSourceCatalog()) {
      Source s;
      s.id = static_cast<std::int64_t>(out.size()) + 1;
      s.name = c.id;
      s.url = c.url;
      s.enabled = c.on;
      s.refreshHours = 24;
      s.catalogId = c.id;
      s.lastError = QStringLiteral("network");
      out.push_back(std::move(s));
    }
    return out;
  }
  HomeWorld(const HomeWorld &) = delete;
  HomeWorld &operator=(const HomeWorld &) = delete;

  [[nodiscard]] ProviderScope &scope() { return *scope_; }
  [[nodiscard]] const std::shared_ptr<AppDatabase> &db() const { return db_; }
  [[nodiscard]] const std::shared_ptr<PreferenceStore> &prefs() const { return prefs_; }
  [[nodiscard]] const MergedChannelList &channels() const { return merged_; }
  [[nodiscard]] const std::vector<Channel> &rows() const { return rows_; }
  [[nodiscard]] QString folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  std::vector<Channel> rows_;
  MergedChannelList merged_;
  std::shared_ptr<PreferenceStore> prefs_;
  std::shared_ptr<AppDatabase> db_;
  std::unique_ptr<ProviderScope> scope_;
};

}  // namespace solvane::test
