#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <clocale>

int main(int argc, char **argv) {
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
