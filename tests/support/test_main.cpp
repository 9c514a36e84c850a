#include <QCoreApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>

int main(int argc, char **argv) {
  // Keeps tests away from the user's real application-support folder.
  QStandardPaths::setTestModeEnabled(true);
  // No test reaches the maker's update address: checks go to a closed local port.
  if (qEnvironmentVariableIsEmpty("SOLVANE_UPDATE_MANIFEST_URL")) {
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/latest.json");
  }
  // Nor the public playlists of the replacement search.
  if (qEnvironmentVariableIsEmpty("SOLVANE_PUBLIC_PLAYLISTS")) {
    qputenv("SOLVANE_PUBLIC_PLAYLISTS", "http://127.0.0.1:9/index.m3u");
  }
  // Players make no sound.
  if (qEnvironmentVariableIsEmpty("SOLVANE_AUDIO_OUTPUT")) qputenv("SOLVANE_AUDIO_OUTPUT", "null");
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
