#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace solvane::test {

// Runs the enclosing test in one local time zone; the previous one comes back
// at the end of the scope.
class LocalZone {
 public:
  explicit LocalZone(const char *zone) : previous_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~LocalZone() {
    qputenv("TZ", previous_);
    tzset();
  }
  LocalZone(const LocalZone &) = delete;
  LocalZone &operator=(const LocalZone &) = delete;

 private:
  QByteArray previous_;
};

}  // namespace solvane::test
