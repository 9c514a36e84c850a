#include <QCoreApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include "local_traffic.h"

int main(int argc, char **argv) {
  // Keeps tests away from the user's real application-support folder.
  QStandardPaths::setTestModeEnabled(true);
  solvane::test::keepTrafficLocal();
  // Players make no sound.
  if (qEnvironmentVariableIsEmpty("SOLVANE_AUDIO_OUTPUT")) qputenv("SOLVANE_AUDIO_OUTPUT", "null");
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
