/*
 * Runs the log writer against a real file: tests write through AppLog or through what feeds it
 * (framework messages, detached work, swallowed exceptions) and then read the file or the captured
 * standard error back. The fixture moves the support folder into a temporary directory and resets
 * AppLog around each test, because the log's location and its size check are settled at the first
 * successful use and then kept for the run. Whatever changes the folder or expects the size check
 * to run again must therefore come with a reset before the next write.
 */
#include "core/app_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/detach.h"
#include "core/version.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace solvane {
namespace {

class AppLogTest : public ::testing::Test {
 protected:
  // The folder is moved before the reset, so whatever is resolved after it lies under home.
  void SetUp() override {
    paths::overrideAppSupportDir(home.file(QStringLiteral("support")));
    AppLog::resetForTesting();
  }
  // Runs while home still exists, as the fixture's members are destroyed only after TearDown.
  void TearDown() override {
    paths::overrideAppSupportDir({});
    AppLog::resetForTesting();
  }
  [[nodiscard]] QString logPath() const { return home.file(QStringLiteral("support/tovin.log")); }
  // A file that cannot be opened reads as empty, just like an empty one, so a check that some text
  // is absent proves little without another that finds text.
  [[nodiscard]] QByteArray contents() const {
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Fills the log with x, which cannot begin an entry since entries start with a digit of the
  // year. A leading x afterwards means that the old content was kept.
  void seed(qint64 size) const {
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("support"))));
    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }
  test::TempDir home;
};

// Group 1 is the optional microseconds, group 2 the message. The dot stops at a line feed, so this
// is for a single line that was already split off.
const QRegularExpression kEntry(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})? (.*)$)"));

// The second argument counts the microseconds within the millisecond and is padded to three
// digits: 123 ms and 7 give .123007, while 0 or no argument leaves .123.
TEST(AppLogFormat, TimeHasMicrosecondsOnlyWhenNotZero) {
  const QDateTime t(QDate(2026, 3, 1), QTime(18, 4, 5, 123));
  EXPECT_EQ(AppLog::formatTime(t, 456), QStringLiteral("2026-03-01T18:04:05.123456"));
  EXPECT_EQ(AppLog::formatTime(t, 7), QStringLiteral("2026-03-01T18:04:05.123007"));
  EXPECT_EQ(AppLog::formatTime(t, 0), QStringLiteral("2026-03-01T18:04:05.123"));
  EXPECT_EQ(AppLog::formatTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 0))),
            QStringLiteral("2026-01-02T03:04:05.000"));
}

TEST_F(AppLogTest, StartLineNamesVersionAndSystem) {
  test::awaitBlocking(AppLog::init());
  const QStringList lines = QString::fromUtf8(contents()).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);  // one entry and the final line feed
  const auto m = kEntry.match(lines[0]);
  ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
  EXPECT_EQ(m.captured(2), QStringLiteral("--- start v1.5.5 ") + AppLog::systemText());
  // The version stands as a literal here and in the line before, so a new kAppVersion means
  // changing both.
  EXPECT_STREQ(kAppVersion, "1.5.5");
#ifndef Q_OS_WIN
  EXPECT_FALSE(AppLog::systemText().startsWith(QLatin1String("windows")));
#endif
}

TEST_F(AppLogTest, EmptiesOnlyALogLargerThanTheLimitAtFirstResolution) {
  struct Case {
    qint64 size;
    bool emptied;
  };
  // The limit is 512 * 1024 = 524288 bytes and is itself still allowed: 524288 is kept, 524289 is
  // emptied.
  for (const Case c : {Case{600'000, true}, Case{524'289, true}, Case{524'288, false}, Case{10, false}}) {
    // Without this reset only the first size would be checked, as the later writes would count as
    // the same run.
    AppLog::resetForTesting();
    seed(c.size);
    test::awaitBlocking(AppLog::write(QStringLiteral("entry")));
    const QByteArray data = contents();
    EXPECT_EQ(data.startsWith("x"), !c.emptied) << c.size;
    EXPECT_TRUE(data.endsWith(" entry\n")) << c.size;
  }
  // Later writes of the same run do not empty it again.
  seed(600'000);
  // No reset since the seeding, so the entry is appended although the file is over the limit.
  test::awaitBlocking(AppLog::write(QStringLiteral("again")));
  EXPECT_GT(contents().size(), 600'000);
  EXPECT_TRUE(contents().startsWith("x"));
}

TEST_F(AppLogTest, UnwritableFolderLogsNothingAndRetriesLater) {
  // A file where the folder should be makes the folder impossible to create.
  QFile blocker(home.file(QStringLiteral("support")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Awaited before the blocker goes, so that this write surely meets the blocked folder.
  test::awaitBlocking(AppLog::write(QStringLiteral("lost")));
  EXPECT_EQ(AppLog::file().result(), std::nullopt);
  ASSERT_TRUE(QFile::remove(blocker.fileName()));
  // There is no reset in between: a failed resolution must not be remembered, or this entry would
  // be lost too.
  test::awaitBlocking(AppLog::write(QStringLiteral("kept")));
  EXPECT_EQ(AppLog::file().result(), logPath());
  EXPECT_TRUE(contents().endsWith(" kept\n"));
  EXPECT_FALSE(contents().contains("lost"));
}

// Standard error, redirected into a file while it lives.
class CapturedStderr {
 public:
  // The flush sends text buffered earlier to the old target. After dup2 the descriptor of standard
  // error refers to the file by itself, so closing f does not end the redirection.
  explicit CapturedStderr(const QString &path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "w");
    dup2(fileno(f), STDERR_FILENO);
    std::fclose(f);
  }
  ~CapturedStderr() { restore(); }
  // Restores first, because that flushes the last buffered text into the file about to be read.
  QByteArray take() {
    restore();
    QFile f(path_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private:
  // Runs once: take() and the destructor both call it, and the -1 turns the second call into
  // nothing. The flush has to precede dup2, or captured text would come out on the real standard
  // error.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QString path_;
  int saved_ = -1;
};

TEST_F(AppLogTest, EntriesThatCannotReachTheFileGoToStandardError) {
  struct Case {
    const char *what;
    const char *blocker;  // made a file (folder blocked) or a folder (log blocked)
    bool folder;
  } cases[] = {
      {"folder cannot be created", "support", false},
      {"log file cannot be opened", "support/tovin.log", true},
  };
  for (const Case &c : cases) {
    AppLog::resetForTesting();
    const QString blocker = home.file(QString::fromLatin1(c.blocker));
    if (c.folder) {
      ASSERT_TRUE(QDir().mkpath(blocker));
    } else {
      QFile f(blocker);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CapturedStderr err(home.file(QStringLiteral("stderr.txt")));
    test::awaitBlocking(AppLog::write(QStringLiteral("still seen")));
    const QByteArray seen = err.take();
    EXPECT_TRUE(seen.endsWith(" still seen\n")) << c.what << ": " << seen.toStdString();
    EXPECT_TRUE(kEntry.match(QString::fromUtf8(seen).trimmed()).hasMatch()) << c.what;
    // The blocker has to go before the next case, which needs a folder at the very path where the
    // first case puts a file.
    if (c.folder) {
      ASSERT_TRUE(QDir(blocker).removeRecursively());
    } else {
      ASSERT_TRUE(QFile::remove(blocker));
    }
  }
}

TEST_F(AppLogTest, ConcurrentWritersNeverMixLines) {
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // The returned futures are dropped, so the test relies on write() having put its line into
      // the file by the time it returns. Joining the threads would not be enough for a write that
      // is only queued.
      for (int i = 0; i < kEach; ++i)
        AppLog::write(QStringLiteral("w%1 n%2 %3").arg(t).arg(i).arg(QString(100, QLatin1Char('p'))));
    });
  }
  for (auto &th : threads) th.join();
  const QStringList lines = QString::fromUtf8(contents()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), kThreads * kEach);
  // One digit for the writer is enough as long as kThreads is at most 10.
  const QRegularExpression body(QStringLiteral(R"(^w\d n\d+ p{100}$)"));
  for (const QString &line : lines) {
    const auto m = kEntry.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    ASSERT_TRUE(body.match(m.captured(2)).hasMatch()) << line.toStdString();
  }
}

TEST_F(AppLogTest, MultiLineMessagesStayOneEntry) {
  test::awaitBlocking(AppLog::write(QStringLiteral("first\nsecond")));
  EXPECT_TRUE(contents().endsWith(" first\nsecond\n"));
}

TEST_F(AppLogTest, LinksReachTheFileWithoutTheirSecrets) {
  // Three places are masked: the user part before the host, the two path segments after live, and
  // the value of the query parameter. Host, port and file name stay readable.
  AppLog::write(QStringLiteral("player error [News] stream: Failed to open "
                               "http://me:pw@tv.example:8080/live/me/pw/7.ts?token=t1"))
      .waitForFinished();
  detach(QtFuture::makeExceptionalFuture<int>(
      std::make_exception_ptr(std::runtime_error("HTTP 403 for https://tv.example/get.php?password=pw"))));
  const QString log = QString::fromUtf8(contents());
  EXPECT_TRUE(
      log.contains(QStringLiteral("Failed to open http://***@tv.example:8080/live/***/***/7.ts?token=***\n")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("HTTP 403 for https://tv.example/get.php?password=***\n")))
      << log.toStdString();
  for (const char *secret : {"me:", "pw", "t1"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST_F(AppLogTest, FrameworkErrorsAndUnawaitedFailuresAreLogged) {
  test::awaitBlocking(AppLog::init());
  qCritical("broken binding");
  qDebug("ordinary debug output");
  QMessageLogger("qrc:/qt/qml/Solvane/app/TovinApp.qml", 12, nullptr).warning("TypeError: x is undefined");

  detach([]() -> QCoro::Task<int> {
    throw std::runtime_error("task failed");
    // Never reached, but it makes the lambda a coroutine, so the exception ends up in the task
    // instead of leaving the call.
    co_return 1;
  }());
  detach(QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(std::runtime_error("future failed"))));
  // A future that succeeded must leave no entry, which the count of two ASYNC entries below
  // confirms.
  detach(QtFuture::makeReadyFuture(5));

  const QString log = QString::fromUtf8(contents());
  EXPECT_TRUE(log.contains(QStringLiteral(" QT broken binding\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" QT TypeError: x is undefined\n")));
  EXPECT_EQ(log.count(QStringLiteral("\nnull\n")), 2);  // the two unawaited failures only
  EXPECT_FALSE(log.contains(QStringLiteral("ordinary debug output")));
  EXPECT_TRUE(log.contains(QStringLiteral(" ASYNC task failed\nnull\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(" ASYNC future failed\nnull\n")));
  EXPECT_EQ(log.count(QStringLiteral("ASYNC")), 2);
}

// logSwallowed() is not handed the exception, so it has to be called inside the catch block, where
// the current one can still be looked up. A thrown int carries no text and becomes "unknown
// error".
TEST_F(AppLogTest, SwallowedFailuresAreLoggedOnceWithTheirText) {
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    logSwallowed("cache write");
  }
  try {
    throw 7;
  } catch (...) {
    logSwallowed("odd throw");
  }
  const QString log = QString::fromUtf8(contents());
  EXPECT_TRUE(log.contains(QStringLiteral(" cache write: disk full\n"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(" odd throw: unknown error\n"))) << log.toStdString();
  // One line feed for each entry; there is no start line, as init() was not called.
  EXPECT_EQ(log.count(QLatin1Char('\n')), 2);
}

}  // namespace
}  // namespace solvane
