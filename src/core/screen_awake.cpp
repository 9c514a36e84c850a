/*
 * Counts the players that need the screen on and calls a replaceable switch when the count leaves
 * or reaches zero. The default switch stores the wish in wanted_, and send() compares it with the
 * cookie, which is present while the desktop's inhibition is held. One D-Bus call runs at a time;
 * its successful reply calls send() again, so the latest wish wins.
 */
#include "core/screen_awake.h"

#include "core/app_log.h"
#include "core/detach.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace solvane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

ScreenAwake &ScreenAwake::instance() {
  // Made on first use, on the UI thread, with the session bus of the desktop.
  static ScreenSaverInhibitor *inhibitor = new ScreenSaverInhibitor(QDBusConnection::sessionBus());
  // The inhibitor is never deleted, so the switch can use it until the program ends.
  static ScreenAwake lock([](bool on) { inhibitor->setInhibited(on); });
  return lock;
}

ScreenAwake::ScreenAwake(Switch platformSwitch) : switch_(std::move(platformSwitch)) {}

void ScreenAwake::setSwitch(Switch platformSwitch) {
  // The old switch goes off before it is replaced, or its lock would stay on with nothing left to
  // end it. The count is untouched.
  if (holders_ > 0 && switch_) switch_(false);
  switch_ = std::move(platformSwitch);
  if (holders_ > 0 && switch_) switch_(true);
}

void ScreenAwake::hold() {
  if (++holders_ == 1 && switch_) switch_(true);
}

void ScreenAwake::release() {
  // Without this an extra release would make the count -1, and the next hold would reach 0 instead
  // of 1 and switch nothing on.
  if (holders_ == 0) return;
  if (--holders_ == 0 && switch_) switch_(false);
}

void ScreenAwakeHold::set(bool on) {
  if (on == held_) return;
  held_ = on;
  if (on)
    lock_.hold();
  else
    lock_.release();
}

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {}

void ScreenSaverInhibitor::setInhibited(bool on) {
  wanted_ = on;
  // While a call runs only the wish is stored: off and on again during an Inhibit call costs no
  // further call.
  if (!pending_) send();
}

void ScreenSaverInhibitor::send() {
  if (wanted_ == cookie_.has_value()) return;
  if (!bus_.isConnected()) {
    if (!loggedFailure_) {
      loggedFailure_ = true;
      detach(AppLog::write(
          QStringLiteral("screen saver: no session bus, the screen may blank during playback")));
    }
    return;
  }
  QDBusMessage call;
  if (wanted_) {
    call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Solvane") << QStringLiteral("Playing video");
  } else {
    call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << *cookie_;
    cookie_.reset();  // the desktop drops it whatever it answers
  }
  // wanted_ may change before the reply comes, so the reply handler keeps the kind of call that
  // was sent.
  const bool inhibiting = wanted_;
  pending_ = true;
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, inhibiting](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    pending_ = false;
    if (w->isError()) {
      if (!loggedFailure_) {
        loggedFailure_ = true;
        detach(AppLog::write(QStringLiteral("screen saver: ") + w->error().name() + QStringLiteral(": ") +
                             w->error().message()));
      }
      return;  // no further tries: the desktop has no such service
    }
    if (inhibiting) cookie_ = QDBusPendingReply<uint>(*w).value();
    send();  // catches up with a change made while the call ran
  });
}

}  // namespace solvane
