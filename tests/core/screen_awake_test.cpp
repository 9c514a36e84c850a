/*
 * Tests keeping the screen on at two levels. ScreenAwake counts its holders and calls a switch
 * when the count leaves or returns to zero. ScreenSaverInhibitor turns such a switch into D-Bus
 * calls, tested here against a fake service on a private bus. Those calls are asynchronous, so the
 * bus tests wait for a state before they check the rest.
 */
#include "core/screen_awake.h"

#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace solvane {
namespace {

TEST(ScreenAwake, TheFirstHoldSwitchesOnAndTheLastReleaseOff) {
  std::vector<bool> calls;
  ScreenAwake lock([&](bool on) { calls.push_back(on); });
  {
    ScreenAwakeHold player(lock);
    ScreenAwakeHold filePlayer(lock);
    player.set(true);
    player.set(true);  // one share per holder
    filePlayer.set(true);
    EXPECT_EQ(lock.holders(), 2);
    player.set(false);
    // Three set(true) calls and one release by the first holder have reached the switch just once,
    // as filePlayer still holds.
    EXPECT_EQ(calls, std::vector<bool>{true});
  }  // a holder that goes lets go
  EXPECT_EQ(lock.holders(), 0);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  lock.release();  // more releases than holds change nothing
  EXPECT_EQ(calls.size(), 2u);

  // A lock that is on moves to a new platform switch.
  std::vector<bool> other;
  lock.hold();
  // Replacing the switch during a hold turns the old one off and the new one on, so neither is
  // left in the wrong state.
  lock.setSwitch([&](bool on) { other.push_back(on); });
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(other, std::vector<bool>{true});
}

// The desktop's screen saver service, as much of it as the player uses.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public slots:
  uint Inhibit(const QString &application, const QString &reason) {
    applications << application;
    reasons << reason;
    // Counting up from 40 makes 41 the first cookie of each test, as the fixture builds a new
    // service every time.
    active.push_back(++lastCookie);
    return lastCookie;
  }
  void UnInhibit(uint cookie) {
    released.push_back(cookie);
    // The cookie is recorded as released above even if it was not active; here an unknown one
    // removes nothing.
    std::erase(active, cookie);
  }

 public:
  QStringList applications;
  QStringList reasons;
  std::vector<uint> active;
  std::vector<uint> released;
  uint lastCookie = 40;
};

// A session bus of the test's own.
class ScreenSaverBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // --nofork keeps the daemon as this direct child, so kill() in TearDown reaches it.
    // --print-address=1 writes the bus address to standard output, where the next lines read it.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is not installed";
    ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection service = QDBusConnection::connectToBus(address, "screen-saver-service");
    ASSERT_TRUE(service.isConnected()) << service.lastError().message().toStdString();
    // The object is registered before the name, so whoever finds the service by name also finds
    // its object.
    ASSERT_TRUE(
        service.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
  }
  void TearDown() override {
    // Qt keeps connections by name for the whole process. Without this, the next test would get
    // the old connection to a dead bus instead of one to its own daemon.
    QDBusConnection::disconnectFromBus("screen-saver-service");
    QDBusConnection::disconnectFromBus("player");
    daemon.kill();
    daemon.waitForFinished();
  }
  QDBusConnection playerBus() { return QDBusConnection::connectToBus(address, "player"); }

  QProcess daemon;
  QString address;
  FakeScreenSaver saver;
};

TEST_F(ScreenSaverBusTest, InhibitsWhileHeldAndReleasesItsCookie) {
  ScreenSaverInhibitor inhibitor(playerBus());
  inhibitor.setInhibited(true);
  // The cookie comes with the reply, so the inhibition does not count as active right after the
  // call.
  ASSERT_TRUE(test::waitUntil([&] { return inhibitor.inhibited(); }));
  EXPECT_EQ(saver.active, std::vector<uint>{41});
  EXPECT_EQ(saver.applications, QStringList{"Solvane"});
  inhibitor.setInhibited(false);
  ASSERT_TRUE(test::waitUntil([&] { return saver.released == std::vector<uint>{41}; }));
  EXPECT_TRUE(saver.active.empty());
}

TEST_F(ScreenSaverBusTest, AReleaseBeforeTheCookieArrivesIsSentAfterIt) {
  ScreenSaverInhibitor inhibitor(playerBus());
  inhibitor.setInhibited(true);
  inhibitor.setInhibited(false);  // the Inhibit call is still on its way
  // The release needs the cookie from the pending reply, so the inhibitor has to remember it until
  // 41 arrives.
  ASSERT_TRUE(test::waitUntil([&] { return saver.released == std::vector<uint>{41}; }));
  EXPECT_TRUE(saver.active.empty());
  EXPECT_FALSE(inhibitor.inhibited());

  // On, off, on again: one inhibition stays.
  inhibitor.setInhibited(true);
  inhibitor.setInhibited(false);
  inhibitor.setInhibited(true);
  ASSERT_TRUE(test::waitUntil([&] { return inhibitor.inhibited(); }));
  // Just the number of active inhibitions matters here, not which cookie survived the quick
  // changes.
  EXPECT_EQ(saver.active.size(), 1u);
}

TEST_F(ScreenSaverBusTest, ADesktopWithoutTheServiceIsNoFailure) {
  // The same connection name gives back the connection opened in SetUp, which owns the service
  // name and can therefore drop it.
  QDBusConnection::connectToBus(address, "screen-saver-service")
      .unregisterService("org.freedesktop.ScreenSaver");
  ScreenSaverInhibitor inhibitor(playerBus());
  inhibitor.setInhibited(true);
  // With no owner for the name the call fails, and the inhibitor reports this as a state;
  // switching off afterwards must work without a cookie.
  ASSERT_TRUE(test::waitUntil([&] { return inhibitor.unavailable(); }));
  EXPECT_FALSE(inhibitor.inhibited());
  inhibitor.setInhibited(false);
  EXPECT_FALSE(inhibitor.inhibited());
}

}  // namespace
}  // namespace solvane

#include "screen_awake_test.moc"
