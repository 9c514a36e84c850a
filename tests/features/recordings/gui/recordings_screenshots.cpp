// Draws "My recordings" after a loopback stream was recorded for 10 s,
// stopped and listed, with a second recording running and one scheduled;
// or the file player playing the recorded file:
//   solvane_recordings_screenshots --scene list|focus|player --lang he --size 1280x720 --out file.png

#include "features/recordings/gui/recordings_world.h"
#include "support/quick_host.h"
#include "support/screenshot_tool.h"

#include <QTextStream>

int main(int argc, char **argv) {
  using namespace solvane;
  using namespace std::chrono_literals;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"scene", "list, focus (the list with the keyboard's start) or player.", "name", "list"});
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;
  const QString scene = parser.value(QStringLiteral("scene"));

  test::RecordingsWorld world(options->lang);
  world.show(options->size);
  shot::settle(300);

  world.recordNow();
  shot::settle(10'000);
  if (const auto job = world.running()) world.service->stop(job->id);
  if (!test::waitUntil([&] { return !world.running(); }, 10s)) {
    QTextStream(stderr) << "the recording did not stop\n";
    return 1;
  }
  if (scene == QLatin1String("player")) {
    // The files list shows the file within its 3 s re-read.
    QQuickItem *card = nullptr;
    test::waitUntil([&] {
      card = test::findVisual(world.view.contentItem(),
                              [](QQuickItem *i) { return i->objectName() == QLatin1String("fileCard"); });
      return card != nullptr;
    });
    if (!card) {
      QTextStream(stderr) << "the recording is not listed\n";
      return 1;
    }
    QMetaObject::invokeMethod(card, "activate");
    shot::settle(3000);
  } else {
    world.recordNow();
    world.scheduleInAnHour();
    shot::settle(4000);
    // The keyboard's start, as entering the page gives it.
    if (scene == QLatin1String("focus")) {
      QMetaObject::invokeMethod(world.item("recordingsScreen"), "focusFirst");
      shot::settle(300);
    }
  }
  return shot::grabTo(world.view, options->out) ? 0 : 1;
}
