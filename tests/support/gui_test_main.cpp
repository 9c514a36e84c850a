/*
 * Runs the GoogleTest and GoogleMock suites under a QGuiApplication, settling paths, environment
 * and graphics API before that object exists, because Qt reads the platform choice while
 * constructing it.
 */
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include "local_traffic.h"

#include <clocale>

int main(int argc, char **argv) {
  QStandardPaths::setTestModeEnabled(true);
  solvane::test::keepTrafficLocal();
  // Players make no sound.
  if (qEnvironmentVariableIsEmpty("SOLVANE_AUDIO_OUTPUT")) qputenv("SOLVANE_AUDIO_OUTPUT", "null");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  // On Unix the application object takes the locale from the environment, so the C number format
  // is set after it.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
