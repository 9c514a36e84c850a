/*
 * Drives the flows behind the sources screen and the library from end to end: adding, editing,
 * refreshing and switching sources, with a real database, repository and loopback HTTP server. The
 * flows get their services through SourceServices, whose refresh callback leads into
 * refreshCounted(), so a test sees which rows were refreshed and how many at once. Messages to the
 * user are collected in snacks_, and a MountedCheck tells a flow whether the widget that started
 * it still exists. Tests then compare the stored rows, the messages and the server's request
 * count.
 */
#include "domain/sources/library_section.h"
#include "domain/sources/sources_screen.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::await;

// Holds two channels, which is where the count of 2 in the tests comes from.
const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1,Kan 11\nhttp://s/kan\n#EXTINF:-1,Channel 13\nhttp://s/13\n";

struct Snack {
  QString text;
  bool failure;
};

class SourceFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the repository is made, so that files kept under the app support folder land in
    // the temporary one.
    paths::overrideAppSupportDir(home_.path());
    server_.route("/list.m3u", test::Reply{.body = kPlaylist});
    db_ = std::make_shared<AppDatabase>(home_.file("tovin.sqlite"));
    // Logo lists come from a server of their own, so they never count here.
    repo_ = std::make_shared<SourceRepository>(
        *db_, std::make_shared<LogoCatalog>(createHttpClient(), logoServer_.url({})), nullptr,
        SourceRepositoryOptions{.receiveTimeout = 5s, .connectTimeout = 5s});
    // The flows get the counting wrapper and not repo_->refresh() itself; otherwise refreshed_ and
    // maxInFlight_ would stay empty.
    services_ = SourceServices{db_, repo_, [this](std::int64_t id) { return refreshCounted(id); }};
  }
  // The override lives outside the fixture and would otherwise point later tests at a deleted
  // folder.
  void TearDown() override { paths::overrideAppSupportDir({}); }

  QCoro::Task<int> refreshCounted(std::int64_t id) {
    refreshed_.push_back(id);
    // Raises the running count first and then keeps the highest value seen.
    maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
    // Lowers the count when the coroutine ends, whether refresh() returned or threw. A plain
    // decrement after the co_await would be skipped by an exception and leave the count too high.
    struct Leave {
      int &n;
      ~Leave() { --n; }
    } leave{inFlight_};
    co_return co_await repo_->refresh(id);
  }

  // The callback keeps a pointer to the fixture, so a context must not be used after the test.
  FeedbackContext context(Language language = Language::en) {
    return FeedbackContext{&AppLocalizations::forLanguage(language),
                           [this](const QString &text, bool failure) {
                             snacks_.push_back({text, failure});
                           }};
  }
  static MountedCheck shown(bool yes = true) {
    return [yes] { return yes; };
  }

  std::int64_t insert(SourcesCompanion row) { return await(db_->addSource(std::move(row))); }
  Source row(std::int64_t id) { return await(db_->sourceById(id)); }
  // Relies on allSources() listing the newest row last; gives 0 when the table is empty.
  std::int64_t lastId() {
    const std::vector<Source> all = await(db_->allSources());
    return all.empty() ? 0 : all.back().id;
  }

  test::TempDir home_;
  test::HttpServer server_;
  test::HttpServer logoServer_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<SourceRepository> repo_;
  SourceServices services_;
  std::vector<Snack> snacks_;
  std::vector<std::int64_t> refreshed_;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
};

TEST_F(SourceFlowsTest, AddingALinkShowsItsCount) {
  const QString url = server_.url("/list.m3u").toString();
  await(addLinkSource(services_, SourceFormResult{defaultSourceName(url), url, 48}, context(), shown()));

  const Source s = row(lastId());
  // The default name is the host without its port, then the last part of the path.
  EXPECT_EQ(s.name, "127.0.0.1 / list.m3u");
  EXPECT_EQ(s.refreshHours, 48);
  EXPECT_EQ(s.channelCount, 2);
  ASSERT_EQ(snacks_.size(), 1U);
  EXPECT_EQ(snacks_[0].text, "\"127.0.0.1 / list.m3u\": 2 channels loaded");
  EXPECT_FALSE(snacks_[0].failure);
  const AppLocalizations &en = AppLocalizations::forLanguage(Language::en);
  // Only the two ends are compared, because the time of the refresh stands between them.
  EXPECT_TRUE(sourceCardStatus(en, s, false, std::nullopt).startsWith("2 channels · Updated: "));
  EXPECT_TRUE(sourceCardStatus(en, s, false, std::nullopt).endsWith(" · Every 48 hours"));
}

TEST_F(SourceFlowsTest, ANotFoundLinkShowsItsErrorText) {
  const QString url = server_.url("/missing.m3u").toString();
  await(addLinkSource(services_, SourceFormResult{"Broken", url, 24}, context(Language::ru), shown()));

  const Source s = row(lastId());
  EXPECT_EQ(s.lastError, "http:404");
  // A failed load does not count as a refresh, so the row still looks never loaded.
  EXPECT_EQ(s.lastRefreshed, std::nullopt);
  const QString error = "Сервер вернул ошибку (404). Возможно, ссылка неверна.";
  ASSERT_EQ(snacks_.size(), 1U);
  EXPECT_EQ(snacks_[0].text, "Broken: " + error);
  EXPECT_TRUE(snacks_[0].failure);
  // The card builds its text from the stored code, so it matches the message shown earlier.
  EXPECT_EQ(sourceCardError(AppLocalizations::forLanguage(Language::ru), s, false), error);
}

TEST_F(SourceFlowsTest, AGoneTabStoresTheSourceWithoutLoadingIt) {
  bool mounted = true;
  const QString url = server_.url("/list.m3u").toString();
  // A QCoro task starts running when it is called and stops at its first real wait. The check
  // holds mounted by reference, so the change below is seen when the flow resumes.
  QCoro::Task<void> flow =
      addLinkSource(services_, SourceFormResult{"Later", url, 24}, context(), [&mounted] { return mounted; });
  mounted = false;  // the tab goes away while the row is being stored
  await(std::move(flow));

  const Source s = row(lastId());
  EXPECT_EQ(s.name, "Later");
  EXPECT_EQ(s.lastRefreshed, std::nullopt);
  EXPECT_TRUE(refreshed_.empty());
  EXPECT_TRUE(snacks_.empty());
  EXPECT_EQ(server_.requestCount(), 0);
}

TEST_F(SourceFlowsTest, RefreshAllKeepsAtMostThreeConnections) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) {
    const QByteArray path = "/list" + QByteArray::number(i) + ".m3u";
    // Slow answers keep the three first refreshes open together.
    server_.route(path, test::Reply{.body = kPlaylist, .delay = 100ms});
    ids.push_back(
        insert(SourcesCompanion::insert("L" + QString::number(i), OptText(server_.url(path).toString()))));
  }
  // Disabled, so it must be neither requested nor marked as refreshed.
  const std::int64_t off =
      insert(SourcesCompanion::insert("Off", OptText(server_.url("/list.m3u").toString()), false));

  await(refreshAllSources(await(db_->allSources()), services_.refresh));

  EXPECT_EQ(refreshed_, ids);  // in row order, each once, the disabled one never
  // Equality shows that the default limit is also reached, so the refreshes do not simply run one
  // by one.
  EXPECT_EQ(maxInFlight_, 3);
  EXPECT_LE(server_.maxOpenConnections(), 3);
  EXPECT_EQ(server_.requestCount(), 5);
  for (std::int64_t id : ids) EXPECT_EQ(row(id).channelCount, 2);
  EXPECT_EQ(row(off).lastRefreshed, std::nullopt);
  EXPECT_TRUE(snacks_.empty());
}

TEST_F(SourceFlowsTest, RefreshAllGoesOnAfterFailures) {
  const std::int64_t bad = insert(SourcesCompanion::insert("Bad", OptText(server_.url("/nope").toString())));
  const std::int64_t good =
      insert(SourcesCompanion::insert("Good", OptText(server_.url("/list.m3u").toString())));
  // A limit of one makes the order strict: the bad row comes first, and the good one is loaded
  // only if its failure does not end the run.
  await(refreshAllSources(await(db_->allSources()), services_.refresh, 1));
  EXPECT_EQ(row(bad).lastError, "http:404");
  EXPECT_EQ(row(good).channelCount, 2);
}

TEST_F(SourceFlowsTest, EditingRefreshesOnlyAChangedLink) {
  const QString url = server_.url("/list.m3u").toString();
  const std::int64_t id = insert(SourcesCompanion::insert("Old", OptText(url)));

  // The link is unchanged, so the new name and interval are stored without a download.
  await(editSource(services_, row(id), SourceFormResult{"New", url, 12}, context(), shown()));
  EXPECT_EQ(row(id).name, "New");
  EXPECT_EQ(row(id).refreshHours, 12);
  EXPECT_TRUE(refreshed_.empty());

  server_.route("/other.m3u", test::Reply{.body = kPlaylist});
  const QString other = server_.url("/other.m3u").toString();
  // The link changes but the card is gone: the row is still updated, and only the refresh is left
  // out.
  await(editSource(services_, row(id), SourceFormResult{"New", other, 12}, context(), shown(false)));
  EXPECT_EQ(row(id).url, other);
  EXPECT_TRUE(refreshed_.empty());  // the card was gone

  server_.route("/third.m3u", test::Reply{.body = kPlaylist});
  await(editSource(services_, row(id), SourceFormResult{"New", server_.url("/third.m3u").toString(), 12},
                   context(), shown()));
  EXPECT_EQ(refreshed_, std::vector<std::int64_t>{id});
  ASSERT_EQ(snacks_.size(), 1U);
  EXPECT_EQ(snacks_[0].text, "\"New\": 2 channels loaded");
}

TEST_F(SourceFlowsTest, AFileSourceIsNamedAfterItsFile) {
  const QString path = home_.file("news.m3u8");
  {
    // The block closes the file, so its content is written out before the flow reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kPlaylist);
  }
  await(addFileSource(services_, path, context(Language::he), shown()));
  const Source s = row(lastId());
  EXPECT_EQ(s.name, "news");
  EXPECT_EQ(s.url, std::nullopt);
  EXPECT_TRUE(s.localPath.has_value());
  EXPECT_EQ(s.channelCount, 2);
  ASSERT_EQ(snacks_.size(), 1U);
  // The name stands between U+2068 and U+2069, which isolate it so that Latin letters do not upset
  // the order of the right-to-left sentence.
  EXPECT_EQ(snacks_[0].text, "\"\u2068news\u2069\": נטענו 2 ערוצים");

  snacks_.clear();
  await(addFileSource(services_, home_.file("absent.m3u"), context(), shown()));
  ASSERT_EQ(snacks_.size(), 1U);
  EXPECT_EQ(snacks_[0].text, "Could not read the file.");
  // The unreadable file left no row behind, so the newest row is still the first one.
  EXPECT_EQ(lastId(), s.id);
}

TEST_F(SourceFlowsTest, LibrarySwitchRefreshesOnlyStaleLists) {
  const QDateTime now = QDateTime::currentDateTime();
  // Stores a switched-off library row whose name is just its catalogue id.
  auto catalogued = [&](const char *catalogId, std::optional<QDateTime> refreshed) {
    SourcesCompanion c = SourcesCompanion::insert(catalogId, OptText(server_.url("/list.m3u").toString()),
                                                  false, 24, OptTime(refreshed), OptText(QString(catalogId)));
    return insert(c);
  };
  const std::int64_t fresh = catalogued("iptvorg-all", now.addSecs(-5 * 3600));
  const std::int64_t stale = catalogued("freetv-all", now.addSecs(-30 * 3600));
  const std::int64_t never = catalogued("iptvorg-lang-heb", std::nullopt);

  // Loaded 5 hours ago, which is recent enough: the row is switched on and nothing is fetched.
  await(toggleLibraryList(services_, row(fresh), true, now, context(), shown()));
  EXPECT_TRUE(row(fresh).enabled);
  EXPECT_TRUE(refreshed_.empty());

  await(toggleLibraryList(services_, row(stale), true, now, context(), shown()));
  await(toggleLibraryList(services_, row(never), true, now, context(), shown(false)));
  EXPECT_TRUE(row(never).enabled);
  EXPECT_EQ(refreshed_, std::vector<std::int64_t>{stale});  // the tile of `never` was gone
  ASSERT_EQ(snacks_.size(), 1U);
  // The message uses the catalogue's title and not the stored name, "freetv-all".
  EXPECT_EQ(snacks_[0].text, "\"All Free-TV channels\": 2 channels loaded");

  const std::int64_t before = server_.requestCount();
  // Switching off keeps the loaded channels and needs no request.
  await(toggleLibraryList(services_, row(stale), false, now, context(), shown()));
  EXPECT_FALSE(row(stale).enabled);
  EXPECT_EQ(row(stale).channelCount, 2);
  EXPECT_EQ(server_.requestCount(), before);
}

}  // namespace
}  // namespace solvane
