// The baseline of start_time_bench: a bare Qt Quick window of the program's
// size and colour, with nothing else linked, ended at its first frame.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

#include "start/start_probe.h"

int main(int argc, char *argv[]) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication application(argc, argv);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nWindow { x: 10; y: 10; width: 1280; height: 720; color: \"#121212\"; "
      "visible: true; Text { text: \"Solvane\"; color: \"white\" } }\n",
      QUrl(QStringLiteral("bare.qml")));
  std::unique_ptr<QObject> root(component.create());
  auto *window = qobject_cast<QQuickWindow *>(root.get());
  if (window == nullptr) return 1;
  solvane::bench::printFirstFrame(*window, [] { return true; });
  return QGuiApplication::exec();
}
