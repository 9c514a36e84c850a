/*
 * Starts the host services against a temporary home and reads their names back from the log file,
 * so the order is checked as it was logged.
 */
#include "services.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace solvane::host {
namespace {

TEST(HostServices, StartInTheirOrderAndAreLogged) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  startServices();
  QFile log(QDir(home.path()).filePath(QStringLiteral("tovin.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QStringList started;
  for (const QByteArray &line : log.readAll().split('\n')) {
    // The marker "host: service " is 14 characters long, so mid(at + 14) leaves just the service's
    // name.
    const qsizetype at = line.indexOf("host: service ");
    if (at >= 0) started << QString::fromUtf8(line.mid(at + 14));
  }
  EXPECT_EQ(started, (QStringList{"connectivity", "video support", "permissions", "url launching", "sharing",
                                  "video output"}));
  // Undoes the process-wide override so later tests do not use this folder.
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
}

}  // namespace
}  // namespace solvane::host
