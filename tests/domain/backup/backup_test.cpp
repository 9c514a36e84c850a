// Backup and restore over real database files and preference files in a
// temporary folder.
#include "domain/backup/backup.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "domain/roots/preference_store.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

// One installation: a database and a preference store.
struct Profile {
  test::TempDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.file("tovin.sqlite"));
  std::shared_ptr<PreferenceStore> prefs = PreferenceStore::load(dir.file("preferences.json"));

  // The catalogue id stays unset when none is given, because a row with one goes to another member
  // of the backup. The returned row id lets seed update the row afterwards.
  std::int64_t addSource(const QString &name, OptText url, OptText catalogId = {}, bool enabled = true) {
    SourcesCompanion row = SourcesCompanion::insert(name, url, enabled);
    if (catalogId) row.catalogId = catalogId;
    return test::await(db->addSource(row));
  }
  std::vector<Source> sources() { return test::await(db->allSources()); }
  QStringList favoriteKeys() {
    const auto rows = test::await(db->runJob<std::vector<Favorite>>([](dbdetail::SqliteDb &s) {
      return s.selectRows<Favorite>("FROM \"favorites\" ORDER BY \"position\"");
    }));
    QStringList keys;
    for (const Favorite &f : rows) keys << f.channelKey;
    return keys;
  }
  QString backup(const QDateTime &at) { return test::await(buildBackup(*db, *prefs, at)); }
  std::optional<RestoreResult> restore(const QString &text, PinGate gate = {}) {
    return test::await(restoreBackup(text, *db, *prefs, std::move(gate)));
  }
  RestoreResult restore(const Json &doc) { return restore(QString::fromStdString(doc.dump())).value(); }
};

const QDateTime kAt(QDate(2025, 3, 5), QTime(9, 7, 3, 42));

Json doc(Json members = Json::object()) {
  Json d{{"format", "tovin-backup"}, {"version", 1}};
  for (auto it = members.begin(); it != members.end(); ++it) d[it.key()] = it.value();
  return d;
}

// A profile with one of everything the file carries, and things it leaves out.
void seed(Profile &p) {
  p.addSource("News", OptText("http://127.0.0.1/news.m3u"));
  p.addSource("From a file", OptText());  // no address: not carried
  p.addSource("Lifestyle", OptText(), OptText("iptvorg-cat-lifestyle"), false);
  // The catalogue id user-adult sends a row to adultSources instead of sources. Such a row needs
  // an address as well, so the next one is left out.
  p.addSource("Night", OptText("http://127.0.0.1/night.m3u"), OptText("user-adult"));
  p.addSource("Night file", OptText(), OptText("user-adult"));
  // The update changes the two fields set here. Sport ends up off with a 6 hour refresh, while
  // News shows the 24 hours that a row has when nothing sets them.
  SourcesCompanion hours;
  hours.refreshHours = std::int64_t{6};
  hours.enabled = false;
  test::await(p.db->updateSource(p.addSource("Sport", OptText("https://127.0.0.1/sport.m3u")), hours));
  test::await(p.db->addFavorite("kan11.il", QStringLiteral("כאן 11")));
  test::await(p.db->addFavorite("n:sport", "Sport"));
  test::await(p.db->setEpgMatch("kan11.il", QStringLiteral("Kan11.il")));
  test::await(p.db->setEpgMatch("n:sport", QString()));
  test::await(p.prefs->update({
      {"locale", PreferenceValue(QStringLiteral("he"))},
      {"scanConcurrency", PreferenceValue(qint64{16})},
      {"hideAdult", PreferenceValue(false)},
      {"lockedGroups", PreferenceValue(QStringList{"Kids", "News"})},
      {"epgManualUrls", PreferenceValue(QStringList{"https://127.0.0.1/g.xml.gz"})},
      {"tvMode", PreferenceValue(true)},  // never carried
  }));
}

TEST(Backup, FileLayoutAndRoundTripIntoAFreshProfile) {
  Profile a;
  seed(a);
  const QString text = a.backup(kAt);
  const Json j = Json::parse(text.toStdString());

  std::vector<std::string> members;
  for (auto it = j.begin(); it != j.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"format", "version", "createdAt", "sources", "library",
                                               "adultSources", "favorites", "epgMatches", "settings"}));
  EXPECT_EQ(j["createdAt"], "2025-03-05T09:07:03.042");
  // Two of the six seeded rows belong here: one of the others has no address and three have a
  // catalogue id.
  EXPECT_EQ(j["sources"], Json::parse(R"([
      {"name": "News", "url": "http://127.0.0.1/news.m3u", "enabled": true, "refreshHours": 24},
      {"name": "Sport", "url": "https://127.0.0.1/sport.m3u", "enabled": false, "refreshHours": 6}])"));
  EXPECT_EQ(j["library"], Json::parse(R"({"iptvorg-cat-lifestyle": false})"));
  EXPECT_EQ(j["adultSources"], Json::parse(R"([{"name": "Night", "url": "http://127.0.0.1/night.m3u"}])"));
  EXPECT_EQ(j["favorites"][0]["name"], "כאן 11");
  EXPECT_EQ(j["epgMatches"], Json::parse(R"({"kan11.il": "Kan11.il", "n:sport": ""})"));
  std::vector<std::string> keys;
  for (auto it = j["settings"].begin(); it != j["settings"].end(); ++it) keys.push_back(it.key());
  // The order is not the one seed used: hideAdult was given after scanConcurrency but stands
  // before it. The list also shows that tvMode was left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"locale", "hideAdult", "scanConcurrency", "epgManualUrls",
                                            "lockedGroups"}));
  EXPECT_TRUE(text.contains(QStringLiteral("\n  \"format\": \"tovin-backup\",\n")));

  Profile b;
  // The catalogue row is already here and switched on, so the library member has a row to switch
  // off. If it stayed on, the second backup would differ from the first.
  b.addSource("Lifestyle", OptText(), OptText("iptvorg-cat-lifestyle"), true);
  const auto result = b.restore(text);
  ASSERT_TRUE(result);
  // The three sources are News, Sport and Night, the two favourites kan11.il and n:sport.
  // Switching the Lifestyle row off is not counted.
  EXPECT_EQ(*result, (RestoreResult{3, 2}));
  EXPECT_EQ(b.backup(kAt), text);
  EXPECT_FALSE(b.prefs->contains("tvMode"));
}

TEST(Backup, RestoringTwiceAddsSourcesOnceAndMovesFavouritesToTheEnd) {
  Profile p;
  // This address also stands in both lists of the file below. Of the file's five entries two
  // repeat it and one repeats b.m3u, which leaves b.m3u and n.m3u to add.
  p.addSource("Mine", OptText("http://127.0.0.1/a.m3u"));
  test::await(p.db->addFavorite("x", "X"));
  const Json file = doc({{"sources", Json::parse(R"([{"name": "Elsewhere", "url": "http://127.0.0.1/a.m3u"},
                                                     {"url": "http://127.0.0.1/b.m3u"},
                                                     {"url": "http://127.0.0.1/b.m3u"}])")},
                         {"adultSources", Json::parse(R"([{"url": "http://127.0.0.1/a.m3u"},
                                                          {"name": "N", "url": "http://127.0.0.1/n.m3u"}])")},
                         {"favorites", Json::parse(R"([{"key": "f1", "name": "One"}, {"key": "f2"}])")}});

  EXPECT_EQ(p.restore(file), (RestoreResult{2, 2}));
  // Goes in behind f1 and f2, so the order is x, f1, f2, y before the second restore. That restore
  // moves f1 and f2 behind y, and still reports 2 favourites although neither key is new.
  test::await(p.db->addFavorite("y", "Y"));
  EXPECT_EQ(p.restore(file), (RestoreResult{0, 2}));

  EXPECT_EQ(p.favoriteKeys(), (QStringList{"x", "y", "f1", "f2"}));
  const auto sources = p.sources();
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].name, "Mine") << "an address stored under another name is kept as it is";
  EXPECT_EQ(sources[1].name, "http://127.0.0.1/b.m3u") << "no name: the address";
  EXPECT_EQ(sources[1].refreshHours, 24);
  EXPECT_FALSE(sources[1].catalogId);
  EXPECT_EQ(sources[2].catalogId, "user-adult");
}

TEST(Backup, AddressesThatAreNotNetworkLinksAreDroppedAndCounted) {
  Profile p;
  // The log is read back from the temporary folder, so the support folder is pointed there before
  // the restore writes to it, and set back once the log has been read.
  paths::overrideAppSupportDir(p.dir.path());
  AppLog::resetForTesting();
  const Json file = doc({{"sources", Json::parse(R"([{"url": "file:///etc/passwd"},
                                                     {"url": "/home/me/list.m3u"},
                                                     {"url": "edl://x"},
                                                     {"url": "https://127.0.0.1/ok.m3u"}])")},
                         {"adultSources", Json::parse(R"([{"url": "av://lavfi:sine"},
                                                          {"url": "http://127.0.0.1/n.m3u"}])")}});
  // Three entries of sources and one of adultSources are refused, which makes the 4 in the log
  // line. One from each list is left, as a refused address does not stop the restore.
  EXPECT_EQ(p.restore(file), (RestoreResult{2, 0}));
  QStringList urls;
  for (const Source &s : p.sources()) urls << s.url.value_or(QString());
  EXPECT_EQ(urls, (QStringList{"https://127.0.0.1/ok.m3u", "http://127.0.0.1/n.m3u"}));
  QFile log(p.dir.file("tovin.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("restore: 4 sources dropped, their address is not http or https\n"));
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
}

TEST(Backup, NotABackupAndOtherVersions) {
  // The text must be a JSON object whose format is the string tovin-backup. A list is valid JSON
  // but counts as not json here, and a number as format is refused like a wrong name. The version
  // is no reason to refuse, be it 2 or absent.
  struct Case {
    const char *text;
    const char *error;  // none: restored
  } cases[] = {
      {"hello", "not json"},
      {"[1, 2]", "not json"},
      {"", "not json"},
      {R"({"version": 1})", "format"},
      {R"({"format": "other", "sources": [{"url": "http://127.0.0.1/z.m3u"}]})", "format"},
      {R"({"format": 1})", "format"},
      {R"({"format": "tovin-backup", "version": 2, "sources": [{"url": "http://127.0.0.1/v2.m3u"}]})",
       nullptr},
      {R"({"format": "tovin-backup"})", nullptr},
  };
  for (const Case &c : cases) {
    Profile p;
    if (c.error) {
      try {
        p.restore(QString::fromUtf8(c.text));
        ADD_FAILURE() << c.text;
      } catch (const BackupFormatError &e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(c.error)) << c.text;
      }
      EXPECT_TRUE(p.sources().empty()) << c.text;
    } else {
      EXPECT_TRUE(p.restore(QString::fromUtf8(c.text))) << c.text;
    }
  }
}

TEST(Backup, SettingsOfTheirOwnKindAreWrittenAndNumbersHeldToTheirRange) {
  Profile p;
  test::await(p.prefs->setBool("autoScan", false));
  // A setting of the wrong kind is skipped alone and the rest still go in. Numbers out of range
  // are moved to the nearest limit: 0 becomes 1 and 99999999999999 becomes 60000. A list with one
  // wrong item, such as lockedGroups with its 5, is skipped whole.
  p.restore(doc({{"settings", Json::parse(R"({
      "scanConcurrency": 48.0, "timeshiftMinutes": 0, "maxLoadMs": 99999999999999,
      "minQualityHeight": 720, "hideAdult": "no", "dataSaver": true, "locale": 3,
      "lockedGroups": ["Kids", 5], "lockedChannels": ["k1"], "tvMode": true, "parentalPinHash": "ab"})")}}));
  PreferenceStore &s = *p.prefs;
  EXPECT_FALSE(s.contains("scanConcurrency")) << "48.0 is skipped";
  EXPECT_EQ(s.getInt("timeshiftMinutes"), 1);
  EXPECT_EQ(s.getInt("maxLoadMs"), 60000);
  EXPECT_EQ(s.getInt("minQualityHeight"), 720);
  EXPECT_FALSE(s.contains("hideAdult"));
  EXPECT_EQ(s.getBool("dataSaver"), true);
  EXPECT_FALSE(s.contains("locale"));
  EXPECT_FALSE(s.contains("lockedGroups"));
  EXPECT_EQ(s.getStringList("lockedChannels"), QStringList{"k1"});
  EXPECT_FALSE(s.contains("tvMode"));
  EXPECT_FALSE(s.contains("parentalPinHash")) << "a digest without its salt";
  EXPECT_EQ(s.getBool("autoScan"), false) << "a key the file does not carry";

  p.restore(doc({{"settings", Json::parse(R"({"scanConcurrency": 48})")}}));
  EXPECT_EQ(s.getInt("scanConcurrency"), 48);
  // Written to the file, not only held in memory.
  EXPECT_EQ(PreferenceStore::load(s.filePath())->getInt("scanConcurrency"), 48);
}

TEST(Backup, AMemberOfTheWrongKindWritesNothing) {
  // Each entry puts a wrong kind into one member; in the first two a good favourite comes before
  // the bad one. A single setting of the wrong kind would be skipped, but settings itself must be
  // an object.
  const char *const wrong[] = {
      R"({"favorites": [{"key": "f1"}, {"key": 5}]})",
      R"({"favorites": [{"key": "f1"}, "f2"]})",
      R"({"sources": [{"url": "http://127.0.0.1/a.m3u", "enabled": "yes"}]})",
      R"({"sources": {"url": "http://127.0.0.1/a.m3u"}})",
      R"({"library": {"iptvorg-cat-lifestyle": 1}})",
      R"({"epgMatches": {"k": null}})",
      R"({"adultSources": [{"url": 7}]})",
      R"({"settings": []})",
  };
  for (const char *w : wrong) {
    Profile p;
    p.addSource("Lifestyle", OptText(), OptText("iptvorg-cat-lifestyle"), true);
    // Four members that would each leave a visible change: a source, a favourite, a switched-off
    // catalogue row and a setting. Once the wrong member is put in, others are still good, so a
    // kind checked only while writing would leave some of them behind.
    Json file = doc({{"sources", Json::parse(R"([{"url": "http://127.0.0.1/new.m3u"}])")},
                     {"favorites", Json::parse(R"([{"key": "f0"}])")},
                     {"library", Json::parse(R"({"iptvorg-cat-lifestyle": false})")},
                     {"settings", Json::parse(R"({"dataSaver": true})")}});
    const Json change = Json::parse(w);
    for (auto it = change.begin(); it != change.end(); ++it) file[it.key()] = it.value();
    EXPECT_THROW(p.restore(file), BackupFormatError) << w;
    const auto sources = p.sources();
    EXPECT_EQ(sources.size(), 1u) << w;
    EXPECT_TRUE(sources[0].enabled) << w;
    EXPECT_TRUE(p.favoriteKeys().isEmpty()) << w;
    EXPECT_FALSE(p.prefs->contains("dataSaver")) << w;
  }
}

TEST(Backup, WithAPinSetTheGateIsAskedBeforeAnyWrite) {
  Profile p;
  test::await(p.prefs->update({{"parentalPinHash", PreferenceValue(QStringLiteral("old"))},
                               {"parentalPinSalt", PreferenceValue(QStringLiteral("salt"))}}));
  const QString file = QString::fromStdString(
      doc({{"sources", Json::parse(R"([{"url": "http://127.0.0.1/a.m3u"}])")},
           {"settings", Json::parse(R"({"hideAdult": false, "adultAgeVerified": true, "lockedGroups": [],
                                        "parentalPinHash": "new", "parentalPinSalt": "s2"})")}})
          .dump());
  int asked = 0;
  // Starts at a count this profile does not reach, so a 0 afterwards shows that the gate ran and
  // found no row yet.
  std::size_t sourcesWhenAsked = 99;
  const auto gate = [&](bool answer) -> PinGate {
    // The answer is captured by value because it is a parameter of the outer call, which has
    // returned before the gate runs. The counters live in the test body, so a reference to them
    // holds.
    return [&, answer]() -> QCoro::Task<bool> {
      ++asked;
      sourcesWhenAsked = p.sources().size();
      co_return answer;
    };
  };

  EXPECT_EQ(p.restore(file, gate(false)), std::nullopt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(sourcesWhenAsked, 0u);
  EXPECT_TRUE(p.sources().empty());
  EXPECT_EQ(p.prefs->getString("parentalPinHash"), "old");
  EXPECT_FALSE(p.prefs->contains("hideAdult"));

  EXPECT_TRUE(p.restore(file, gate(true)));
  EXPECT_EQ(p.sources().size(), 1u);
  EXPECT_EQ(p.prefs->getString("parentalPinHash"), "new");
  EXPECT_EQ(p.prefs->getString("parentalPinSalt"), "s2");
  EXPECT_EQ(p.prefs->getBool("hideAdult"), false);

  // Without a PIN the gate is not asked.
  Profile open;
  // This gate would refuse, so a restore that goes through with a count of 0 did not consult it.
  // The PIN inside the file does not matter here, only one already stored.
  asked = 0;
  EXPECT_TRUE(open.restore(file, gate(false)));
  EXPECT_EQ(asked, 0);
}

// A kill between the restore's writes, then a start: the settings follow the
// database part, whichever side of its commit the kill fell.
TEST(Backup, AKillBetweenTheDatabaseAndTheSettingsIsMendedAtTheNextStart) {
  // Both kill points leave the settings staged in a side file. They differ in whether the database
  // part was committed, and that decides what the next start does with the staged settings.
  struct Case {
    const char *what;
    std::optional<RestorePoint> stopAt;  // none: the restore runs through
    bool restored;                       // whether the database part committed
  } cases[] = {
      {"killed after the database commit", RestorePoint::databaseCommitted, true},
      {"killed before the database commit", RestorePoint::settingsStaged, false},
      {"not killed", std::nullopt, true},
  };
  const Json file = doc({{"sources", Json::parse(R"([{"url": "http://127.0.0.1/b.m3u"}])")},
                         {"settings", Json::parse(R"({"dataSaver": true, "lockedGroups": ["News"]})")}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Profile p;
    test::await(p.prefs->setBool("dataSaver", false));
    // Returning true ends the restore at that point. An empty stopAt equals no point, so the last
    // row runs to the end.
    const auto stop = [&](RestorePoint at) { return c.stopAt == at; };
    const auto result =
        test::await(restoreBackup(QString::fromStdString(file.dump()), *p.db, *p.prefs, {}, stop));
    EXPECT_EQ(result.has_value(), !c.stopAt);
    if (c.stopAt) {
      EXPECT_EQ(p.prefs->stagedUpdates().size(), 1) << "the side file stays, as after a kill";
      EXPECT_EQ(PreferenceStore::load(p.prefs->filePath())->getBool("dataSaver"), false);
    }

    // The next start.
    p.prefs->waitForWrites();
    // New objects over the same files take the place of a new process, so finishRestore can go
    // only by what reached the disk. The wait comes first so that no write of the old store is
    // still under way when the file is read.
    p.db = std::make_shared<AppDatabase>(p.dir.file("tovin.sqlite"));
    p.prefs = PreferenceStore::load(p.dir.file("preferences.json"));
    // After a commit the staged settings are applied; without one they are dropped and dataSaver
    // keeps its old false. A restore that ran through is left as it was.
    test::await(finishRestore(*p.db, *p.prefs));
    EXPECT_EQ(p.sources().size(), c.restored ? 1u : 0u);
    EXPECT_EQ(p.prefs->getBool("dataSaver"), c.restored);
    EXPECT_EQ(p.prefs->getStringList("lockedGroups"),
              c.restored ? std::optional<QStringList>(QStringList{"News"}) : std::nullopt);
    const auto stored = PreferenceStore::load(p.dir.file("preferences.json"));
    EXPECT_EQ(stored->getBool("dataSaver"), c.restored) << "in the file, not only in memory";
    EXPECT_TRUE(p.prefs->stagedUpdates().isEmpty());
    EXPECT_TRUE(test::await(p.db->pendingSettings()).isEmpty());
  }
}

TEST(Backup, AFailureInALaterPartWritesNothingOfTheFile) {
  Profile p;
  p.addSource("Mine", OptText("http://127.0.0.1/a.m3u"));
  p.addSource("Lifestyle", OptText(), OptText("iptvorg-cat-lifestyle"), true);
  test::await(p.db->addFavorite("x", "X"));
  // The guide matches are written last; this row fails there.
  test::await(p.db->runJob<void>([](dbdetail::SqliteDb &s) {
    // SQLite runs the trigger before each insert into the table, and RAISE(ABORT) makes the
    // statement fail, but just for the key bad. The key good is let through.
    s.execScript(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON epg_matches WHEN NEW.channel_key = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }));
  Json favorites = Json::array();
  for (int i = 0; i < 500; ++i) favorites.push_back({{"key", "f" + std::to_string(i)}});
  const Json file = doc({{"sources", Json::parse(R"([{"url": "http://127.0.0.1/b.m3u"}])")},
                         {"adultSources", Json::parse(R"([{"url": "http://127.0.0.1/n.m3u"}])")},
                         {"library", Json::parse(R"({"iptvorg-cat-lifestyle": false})")},
                         {"favorites", favorites},
                         {"epgMatches", Json::parse(R"({"good": "Good.tv", "bad": "Bad.tv"})")},
                         {"settings", Json::parse(R"({"dataSaver": true})")}});

  EXPECT_THROW(p.restore(file), DatabaseException);
  EXPECT_TRUE(p.prefs->stagedUpdates().isEmpty()) << "the settings' side file goes with the transaction";
  const auto sources = p.sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_TRUE(sources[1].enabled);
  EXPECT_EQ(p.favoriteKeys(), QStringList{"x"});
  const auto matches = test::await(p.db->runJob<std::vector<EpgMatch>>(
      [](dbdetail::SqliteDb &s) { return s.selectRows<EpgMatch>("FROM \"epg_matches\""); }));
  EXPECT_TRUE(matches.empty());
  EXPECT_FALSE(p.prefs->contains("dataSaver"));
}

TEST(Backup, AddressesTheAddDialogsRefuseAreLeftOut) {
  const struct {
    const char *url;
    const char *stored;  // none: refused
  } cases[] = {
      {"http://127.0.0.1/ok.m3u", "http://127.0.0.1/ok.m3u"},
      {"  HTTPS://example.com/list.m3u\n", "HTTPS://example.com/list.m3u"},
      {"", nullptr},
      {"   ", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.com/list.m3u", nullptr},
      {"rtmp://example.com/live", nullptr},
      {"http://", nullptr},
      {"/home/user/list.m3u", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    Profile p;
    // The same address goes to three places: a source, an adult source and a guide address.
    // Json::array is spelled out because this library reads a braced list of pairs that begin with
    // a string as an object.
    const Json file =
        doc({{"sources", Json::array({{{"url", c.url}}})},
             {"adultSources", Json::array({{{"name", "N"}, {"url", c.url}}})},
             {"settings", {{"epgManualUrls", Json::array({c.url, "https://127.0.0.1/g.xml"})}}}});
    const RestoreResult result = p.restore(file);
    const auto sources = p.sources();
    // There is a value in the refused cases too, because the second guide address is good. A bad
    // address is taken out of its list, whereas an item of the wrong kind drops the whole setting.
    const QStringList guides = p.prefs->getStringList("epgManualUrls").value();
    if (c.stored) {
      EXPECT_EQ(result.sourcesAdded, 1) << "the adult address is the same address";
      ASSERT_EQ(sources.size(), 1u);
      EXPECT_EQ(sources[0].url, QString::fromUtf8(c.stored));
      EXPECT_EQ(sources[0].name, QString::fromUtf8(c.stored));
      EXPECT_EQ(guides, (QStringList{QString::fromUtf8(c.stored), "https://127.0.0.1/g.xml"}));
    } else {
      EXPECT_EQ(result.sourcesAdded, 0);
      EXPECT_TRUE(sources.empty());
      EXPECT_EQ(guides, QStringList{"https://127.0.0.1/g.xml"});
    }
  }
}

TEST(Backup, AMemberNamedTwiceCountsAsItsLastOccurrence) {
  Profile p;
  // Written by hand because doc() keeps one value per key. The earlier occurrences would change
  // the outcome if they counted: the format other and the number 1 for key and k would be refused,
  // and a would become a favourite.
  const RestoreResult result = p.restore(QStringLiteral(R"({"format": "other",
      "favorites": [{"key": "a"}], "favorites": [{"key": 1, "key": "b"}],
      "epgMatches": {"k": 1, "k": "K.tv"}, "settings": {"locale": 3, "locale": "ar"},
      "format": "tovin-backup"})"))
                                   .value();
  EXPECT_EQ(result.favorites, 1);
  EXPECT_EQ(p.favoriteKeys(), QStringList{"b"});
  EXPECT_EQ(p.prefs->getString("locale"), "ar");
}

TEST(Backup, StrictUtf8AndTheFileName) {
  // The bytes D7 9B are the UTF-8 form of U+05DB: their payload bits, 10111 and 011011, joined
  // give 5DB.
  EXPECT_EQ(decodeBackupBytes("{\"a\": \"\xd7\x9b\"}"), QStringLiteral("{\"a\": \"כ\"}"));
  // FF and FE occur nowhere in UTF-8, and D7 alone opens a two-byte character that has no end.
  // Both must throw and not be turned into a replacement character.
  EXPECT_THROW((void)decodeBackupBytes("{\"a\": \"\xff\xfe\"}"), BackupFormatError);
  EXPECT_THROW((void)decodeBackupBytes("\xd7"), BackupFormatError);
  // In order: an invalid byte inside a string, the three-byte form of the surrogate D800, which
  // UTF-8 forbids, a cut-off character after the closing brace, and a bad byte behind a zero byte.
  // The last one is given its length, 28, because reading up to the zero would lose the two final
  // bytes.
  for (const QByteArray &bytes : {QByteArray("{\"format\": \"tovin-backup\", \"a\": \"\xff\"}"),
                                  QByteArray("{\"format\": \"tovin-backup\", \"a\": \"\xed\xa0\x80\"}"),
                                  QByteArray("{\"format\": \"tovin-backup\"}\xd7"),
                                  QByteArray("{\"format\": \"tovin-backup\"}\0\xff", 28)}) {
    Profile p;
    try {
      (void)test::await(restoreBackup(bytes, *p.db, *p.prefs));
      ADD_FAILURE() << bytes.toHex().toStdString();
    } catch (const BackupFormatError &e) {
      EXPECT_EQ(e.message(), "not json");
    }
  }
  EXPECT_EQ(backupFileName(QDate(2025, 3, 5)), "tovin-backup-2025-03-05.json");
}

}  // namespace
}  // namespace solvane
