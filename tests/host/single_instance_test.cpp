// Two real copies of the program on one profile: the later one hands over
// to the running one and ends; a copy killed outright leaves no lock behind
// that stops the next start.

#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace solvane {
namespace {

class SingleInstanceProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(QStringLiteral(TOVIN_PROGRAM))); }
  void TearDown() override {
    for (QProcess *p : {&first_, &later_}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished();
      }
    }
  }

  void start(QProcess &process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No network in the program's start: the update check goes nowhere.
    env.insert(QStringLiteral("SOLVANE_UPDATE_MANIFEST_URL"),
               QStringLiteral("http://127.0.0.1:9/latest.json"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TOVIN_PROGRAM), {});
    ASSERT_TRUE(process.waitForStarted());
  }
  QString log() const {
    QFile f(home_.file(QStringLiteral(".local/share/Solvane/tovin.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  qsizetype count(const QString &text) const { return log().count(text); }
  // Up with its window and services: the start line and the last service.
  void waitUntilUp(qsizetype starts) {
    ASSERT_TRUE(test::waitFor("the program is up", [&] {
      return count(QStringLiteral(" --- start v")) == starts &&
             count(QStringLiteral("host: service video output")) == starts;
    }));
  }
  QString database() const { return home_.file(QStringLiteral(".local/share/Solvane/tovin.sqlite")); }

  test::TempDir home_;
  QProcess first_;
  QProcess later_;
};

TEST_F(SingleInstanceProgram, LaterStartRaisesTheRunningOneAndAKilledOneBlocksNothing) {
  start(first_);
  waitUntilUp(1);

  start(later_);
  ASSERT_TRUE(later_.waitForFinished(30000));
  EXPECT_EQ(later_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later_.exitCode(), 0);
  EXPECT_TRUE(test::waitFor("the running copy raised its window", [&] {
    return count(QStringLiteral("host: another start raised the window")) == 1;
  }));
  EXPECT_EQ(count(QStringLiteral(" --- start v")), 1) << "the later start wrote to the log";
  EXPECT_EQ(first_.state(), QProcess::Running);

  first_.kill();  // SIGKILL: no clean-up of the lock or the socket
  ASSERT_TRUE(first_.waitForFinished());
  EXPECT_TRUE(QFile::exists(home_.file(QStringLiteral(".local/share/Solvane/tovin.lock"))));

  start(later_);
  waitUntilUp(2);
  EXPECT_EQ(later_.state(), QProcess::Running) << "a new start after a kill runs normally";
  later_.terminate();
  ASSERT_TRUE(later_.waitForFinished(30000));
}

}  // namespace
}  // namespace solvane
