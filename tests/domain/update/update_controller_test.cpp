/*
 * Runs the update controller against a local HTTP server and checks what it reports, stores and
 * launches. A test serves a manifest, and often an installer, then drives check, skip or install
 * through a provider scope whose preference store and launcher are replaced. A subscription
 * collects the published states, so passing values such as progress can be examined afterwards.
 * The environment variables and the support folder belong to the whole process, so they are set
 * before the scope is built and changed again after it is gone. Successful installs run in a child
 * process.
 */
#include "domain/update/update_controller.h"
#include "features/update/build_codes.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/update/installer_launcher.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace solvane {
namespace {

struct Launch {
  QString program;
  QStringList arguments;
};

// Records what would start. In a child process it also reports it on the
// standard error, where the parent reads it.
class FakeLauncher final : public InstallerLauncher {
 public:
  void start(const QString &program, const QStringList &arguments) override {
    launches.push_back({program, arguments});
    // Both paths are made canonical, so a temporary folder reached through a symbolic link still
    // compares equal.
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString folder = QFileInfo(program).canonicalPath();
    // The added slash keeps a sibling out: with /tmp/a as the temporary folder, /tmp/ab does not
    // count as inside.
    const bool inside = folder == temp || folder.startsWith(temp + QLatin1Char('/'));
    QFile log(QDir(paths::appSupportDir()).filePath(QStringLiteral("tovin.log")));
    // The log is read at the moment of the start, so logged=1 proves that the line was already on
    // disk before the launch.
    const bool logged =
        log.open(QIODevice::ReadOnly) && log.readAll().contains("update: running " + program.toUtf8());
    // Only the user may enter the folder, so nobody else can swap the file.
    struct stat st {};
    // The mask drops the file type bits, leaving the permissions: exactly 0700 passes, 0750 does
    // not.
    const bool isPrivate =
        ::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & 0777) == 0700;
    // The exit tests match this text with regular expressions, so its wording and field order must
    // change together with theirs.
    std::fprintf(stderr, "launch [%s] [%s] inside=%d logged=%d private=%d\n",
                 qPrintable(QFileInfo(program).fileName()), qPrintable(arguments.join(QLatin1Char(' '))),
                 inside ? 1 : 0, logged ? 1 : 0, isPrivate ? 1 : 0);
  }
  std::vector<Launch> launches;
};

QByteArray sha256Hex(const QByteArray &data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

class UpdateControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", server_.url(QStringLiteral("/latest.json")).toString().toUtf8());
    ASSERT_TRUE(QDir().mkpath(home_.file(QStringLiteral("tmp"))));
    // On Unix QDir::tempPath() follows TMPDIR, so downloads land in the test's own folder, where
    // leftovers can be looked for.
    qputenv("TMPDIR", home_.file(QStringLiteral("tmp")).toUtf8());
    paths::overrideAppSupportDir(home_.file(QStringLiteral("support")));
    ASSERT_TRUE(QDir().mkpath(paths::appSupportDir()));
    AppLog::resetForTesting();
    prefs_ = PreferenceStore::load(home_.file(QStringLiteral("prefs.json")));
    // The launcher is handed over as its interface type, while launcher_ keeps pointing at the
    // same object and can read its records.
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs_),
        installerLauncherProvider.overrideWithValue(std::shared_ptr<InstallerLauncher>(launcher_)),
    });
    subscription_ = scope_->listen(updateControllerProvider,
                                   [this](const auto &, const auto &state) { states_.push_back(*state); });
  }
  void TearDown() override {
    // The callback writes to states_ through this, so it is cancelled before the scope is taken
    // down.
    subscription_.cancel();
    scope_.reset();
    // Pending writes must end while the temporary folder exists; home_ is destroyed only after
    // TearDown.
    prefs_->waitForWrites();
    paths::overrideAppSupportDir({});
    AppLog::resetForTesting();
    qunsetenv("TMPDIR");
    // The variable is set to a loopback address rather than removed, so a later check in this
    // process stays on this machine.
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/latest.json");
  }

  UpdateController &controller() { return scope_->notifier(updateControllerProvider); }
  const UpdateState &state() { return *scope_->read(updateControllerProvider); }

  // Bodies may hold the bare words THIS, NEXT and NEWER, which are not JSON; withBuildCodes puts
  // numbers in their place before the body is served.
  void manifest(const QByteArray &body, int status = 200) {
    server_.route("/latest.json",
                  test::Reply{.status = status,
                              .body = QByteArray::fromStdString(test::withBuildCodes(body.toStdString()))});
  }
  // A manifest of a newer build pointing at /setup.exe.
  void offer(const QByteArray &installer, const QByteArray &sha256Json,
             const QByteArray &versionName = "1.6.0") {
    server_.route("/setup.exe", test::Reply{.body = installer});
    const QByteArray url = server_.url(QStringLiteral("/setup.exe")).toString().toUtf8();
    // sha256Json is spliced in right after the url's closing quote, so it must be empty or begin
    // with a comma: ,"sha256":"00ff" gives {"url":"...","sha256":"00ff"}.
    manifest(R"({"versionCode":NEWER,"versionName":")" + versionName + R"(","windows":{"url":")" + url +
             "\"" + sha256Json + "}}");
  }
  void checkAndInstall() {
    test::await(controller().check());
    // A failed assertion leaves only this helper: install is skipped, but the calling test goes
    // on.
    ASSERT_TRUE(state().info.has_value());
    test::await(controller().install());
  }

  test::HttpServer server_;
  test::TempDir home_;
  std::shared_ptr<PreferenceStore> prefs_;
  std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
  std::unique_ptr<ProviderScope> scope_;
  Subscription subscription_;
  std::vector<UpdateState> states_;
};

TEST_F(UpdateControllerTest, CheckOutcomes) {
  // With found and upToDate both false the answer was unusable. HTML then leaves no time stamp,
  // while valid JSON with a code of the wrong type does. A 404 counts as up to date even though
  // its body names a newer build.
  const struct {
    const char *name;
    int status;
    QByteArray body;
    bool found;
    bool upToDate;
    bool stamped;
  } cases[] = {
      {"newer build", 200, R"({"versionCode":NEXT,"apks":{"windows":"https://a/s.exe"}})", true, false, true},
      {"this build", 200, R"({"versionCode":THIS,"apks":{"windows":"https://a/s.exe"}})", false, true, true},
      {"not found", 404, R"({"versionCode":NEXT,"apks":{"windows":"https://a/s.exe"}})", false, true, true},
      {"not an object", 200, "[28]", false, true, true},
      {"not JSON", 200, "<html>", false, false, false},
      {"unexpected type", 200, R"({"versionCode":"28","apks":{"windows":"u"}})", false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Invalidating drops the previous case's state but not the preferences, which outlive it, so
    // the stamp is removed separately.
    scope_->invalidate(updateControllerProvider);
    test::await(prefs_->remove(QStringLiteral("updateLastCheck")));
    manifest(c.body, c.status);
    server_.resetCounters();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    test::await(controller().check());
    EXPECT_EQ(state().info.has_value(), c.found);
    EXPECT_EQ(state().upToDate, c.upToDate);
    EXPECT_FALSE(state().checking);
    EXPECT_EQ(prefs_->getInt(QStringLiteral("updateLastCheck")).has_value(), c.stamped);
    if (c.stamped) {
      EXPECT_GE(*prefs_->getInt(QStringLiteral("updateLastCheck")), before);
    }
    const auto requests = server_.requestsTo("/latest.json");
    ASSERT_EQ(requests.size(), 1u);
    // The anchors demand that the query is t with thirteen digits and nothing else.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^t=[0-9]{13}$"))
                    .match(QString::fromLatin1(requests[0].query))
                    .hasMatch())
        << requests[0].query.toStdString();
  }
}

TEST_F(UpdateControllerTest, UnreachableServerEndsIdleWithoutStamp) {
  // Replaces the address from SetUp with one where this test runs no server. Getting no reply must
  // leave upToDate false and no stamp, unlike a 404.
  qputenv("SOLVANE_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/latest.json");
  test::await(controller().check());
  EXPECT_FALSE(state().upToDate);
  EXPECT_FALSE(state().info.has_value());
  EXPECT_FALSE(prefs_->getInt(QStringLiteral("updateLastCheck")).has_value());
}

TEST_F(UpdateControllerTest, LaterStopsFurtherChecks) {
  offer("exe", "");
  test::await(controller().check());
  ASSERT_TRUE(state().info.has_value());
  controller().skip();
  EXPECT_FALSE(state().info.has_value());
  EXPECT_FALSE(state().upToDate);
  test::await(controller().check());
  // The counter is not reset between the two checks, so a total of one proves that the second sent
  // no request.
  EXPECT_EQ(server_.requestsTo("/latest.json").size(), 1u);
  EXPECT_FALSE(state().info.has_value());
}

TEST_F(UpdateControllerTest, AnUncheckedInstallerNeverStarts) {
  // A null error accepts any message. In the last row the checksum fits the body "not found", so
  // only the 404 status can stop the installer.
  const struct {
    const char *name;
    QByteArray sha256Json;
    int installerStatus;
    const char *error;
  } cases[] = {
      {"no checksum", "", 200, "checksum"},
      {"wrong checksum", R"(,"sha256":"00ff")", 200, "checksum"},
      {"error page", ",\"sha256\":\"" + sha256Hex("not found") + "\"", 404, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scope_->invalidate(updateControllerProvider);
    offer("MZ installer", c.sha256Json);
    // Replaces the route that offer() has just set, so it must come after that call.
    server_.route("/setup.exe", test::Reply{.status = c.installerStatus,
                                            .body = c.installerStatus == 200 ? "MZ installer" : "not found"});
    checkAndInstall();
    ASSERT_TRUE(state().error.has_value());
    if (c.error) {
      EXPECT_EQ(*state().error, QString::fromLatin1(c.error));
    }
    EXPECT_FALSE(state().progress.has_value());
    EXPECT_TRUE(state().info.has_value()) << "the offer stays for another try";
    EXPECT_TRUE(launcher_->launches.empty());
    QDirIterator files(home_.file(QStringLiteral("tmp")), QDir::Files, QDirIterator::Subdirectories);
    // The message is built only when the expectation fails, so next() is called only if there is a
    // file.
    EXPECT_FALSE(files.hasNext()) << "left behind: " << files.next().toStdString();
  }
}

TEST_F(UpdateControllerTest, ProgressNeedsAnAnnouncedLength) {
  // Sent in 64 KiB pieces, 512 KiB makes eight with pauses between them, which leaves time for
  // progress in between. The checksum "00" cannot match, so install returns instead of ending the
  // program.
  const QByteArray installer(512 * 1024, 'x');
  const struct {
    const char *name;
    bool noLength;
    int lastProgress;
  } cases[] = {{"with length", false, 100}, {"without length", true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scope_->invalidate(updateControllerProvider);
    offer(installer, R"(,"sha256":"00")");
    server_.route("/setup.exe", test::Reply{.body = installer,
                                            .pieceSize = 64 * 1024,
                                            .piecePause = std::chrono::milliseconds(30),
                                            .noLength = c.noLength});
    test::await(controller().check());
    // Cleared after the check, so only states published during install are examined.
    states_.clear();
    test::await(controller().install());
    std::vector<int> seen;
    for (const UpdateState &s : states_) {
      if (s.progress) seen.push_back(*s.progress);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), c.lastProgress);
    // Equal neighbours pass, so a repeated value is fine but a step back is not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(state().error, QStringLiteral("checksum"));
  }
}

// A good installer starts with the four switches and the program ends with 0;
// both run in a child process, since the program really exits.
class UpdateInstallExit : public UpdateControllerTest {
 protected:
  void SetUp() override {
    // In this style the child runs the test again from its start, SetUp included, instead of
    // continuing a fork of a process that may have threads. The flag must be set before
    // EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UpdateControllerTest::SetUp();
  }
  void installAndReturnIfStillRunning() {
    checkAndInstall();
    std::fprintf(stderr, "install returned: %s\n", qPrintable(state().error.value_or(QString())));
    // Code 3 tells a returned install from the expected exit with 0, and the line above shows its
    // error in the parent's failure output.
    std::_Exit(3);
  }
};

TEST_F(UpdateInstallExit, MatchingChecksumStartsTheInstallerAndExits) {
  const QByteArray installer = "MZ the installer";
  // sha256Hex gives lower case, so the upper case here checks that the comparison ignores case.
  offer(installer, ",\"sha256\":\"" + sha256Hex(installer).toUpper() + "\"");
  EXPECT_EXIT(installAndReturnIfStillRunning(), ::testing::ExitedWithCode(0),
              "launch \\[Solvane-1\\.6\\.0-Setup\\.exe\\] \\[/SILENT /SUPPRESSMSGBOXES /NORESTART "
              "/CLOSEAPPLICATIONS\\] "
              "inside=1 logged=1 private=1");
}

TEST_F(UpdateInstallExit, HostileVersionNameStaysInTheTemporaryFolder) {
  const QByteArray installer = "MZ the installer";
  // Slashes, the semicolon and the hash sign are dropped while dots stay, giving
  // "........homex.bashrc". The eight leading dots in the pattern are unescaped and match any
  // characters.
  offer(installer, ",\"sha256\":\"" + sha256Hex(installer) + "\"", "../../../../home/x/.bashrc;#");
  EXPECT_EXIT(installAndReturnIfStillRunning(), ::testing::ExitedWithCode(0),
              "launch \\[Solvane-........homex\\.bashrc-Setup\\.exe\\] \\[/SILENT [^]]*\\] inside=1");
}

}  // namespace
}  // namespace solvane
