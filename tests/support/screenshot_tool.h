#pragma once

// What the picture tools behind scripts/screenshots share: the application
// set-up, the common command-line options, waiting for animations, running the
// --setup script and writing the window to a PNG file.

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QObject;
class QQmlContext;
class QQuickWindow;

namespace solvane::test::screenshot {

struct CommonOptions {
  QString lang;
  QSize size;
  QString setup;
  QString out;
};

// The application, made after the test mode of QStandardPaths and the OpenGL
// scene graph are chosen; numbers are formatted the C way.
std::unique_ptr<QGuiApplication> startApplication(int &argc, char **argv);

// --lang, --size, --setup and --out (and --help).
void addCommonOptions(QCommandLineParser &parser);

// Processes the command line; nothing (after a message) when --size is not
// WxH or --out is missing.
std::optional<CommonOptions> parseCommon(QCommandLineParser &parser, const QCoreApplication &application);

// Processes events for `milliseconds`, letting animations and loads finish.
void settle(int milliseconds);

// Evaluates `script` with `scope` as its this-object; false (after a message)
// when it fails. An empty script does nothing.
bool runSetup(QQmlContext *context, QObject *scope, const QString &script);

// Writes the window's picture to `file`; false (after a message) on failure.
bool grabTo(QQuickWindow &window, const QString &file);

}  // namespace solvane::test::screenshot
