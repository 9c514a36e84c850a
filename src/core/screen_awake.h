#pragma once

// Keeps the screen from blanking while a channel or a file plays. Each
// player holds the lock while it plays; the first hold switches the
// platform's lock on and the last release switches it off. UI thread only.
//
// The platform's lock is the desktop's screen saver service over D-Bus
// (org.freedesktop.ScreenSaver) unless the host installs its own.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace solvane {

class ScreenAwake {
 public:
  using Switch = std::function<void(bool on)>;

  // The program's lock.
  static ScreenAwake &instance();

  explicit ScreenAwake(Switch platformSwitch);

  // Replaces the platform's lock (the host's, or a test's); a lock that is
  // on moves to the new one.
  void setSwitch(Switch platformSwitch);
  void hold();
  void release();
  [[nodiscard]] int holders() const noexcept { return holders_; }

 private:
  Switch switch_;
  int holders_ = 0;
};

// One player's share of the lock: set(true) twice holds once; the
// destructor lets go.
class ScreenAwakeHold {
 public:
  explicit ScreenAwakeHold(ScreenAwake &lock = ScreenAwake::instance()) : lock_(lock) {}
  ~ScreenAwakeHold() { set(false); }
  ScreenAwakeHold(const ScreenAwakeHold &) = delete;
  ScreenAwakeHold &operator=(const ScreenAwakeHold &) = delete;

  void set(bool on);
  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  ScreenAwake &lock_;
  bool held_ = false;
};

// Inhibit and UnInhibit of org.freedesktop.ScreenSaver on `bus`, without
// waiting for the replies: a release that comes before the cookie is sent
// once the cookie arrives. A desktop without the service is logged once.
class ScreenSaverInhibitor : public QObject {
  Q_OBJECT

 public:
  explicit ScreenSaverInhibitor(QDBusConnection bus, QObject *parent = nullptr);

  void setInhibited(bool on);
  [[nodiscard]] bool inhibited() const noexcept { return cookie_.has_value(); }
  // A call failed (no bus, or no such service on it).
  [[nodiscard]] bool unavailable() const noexcept { return loggedFailure_; }

 private:
  void send();

  QDBusConnection bus_;
  bool wanted_ = false;
  bool pending_ = false;
  bool loggedFailure_ = false;
  std::optional<uint> cookie_;
};

}  // namespace solvane
