// Draws the caption overlay over a stand-in picture, and the caption sheet:
//   solvane_captions_screenshots --lang he --size 1280x720 --setup running --out file.png
// The setup names the state: sheet, downloading, running, error or noaudio.

#include "domain/captions/caption_controller.h"
#include "domain/captions/fake_caption_services.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/screenshot_tool.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <iostream>

namespace {

// Puts the captions feature into one named state and saves a picture of it. The main function
// builds a provider scope on fake caption services, steers the fake according to the setup, then
// loads this scene from a temporary file and grabs the window. The state is staged before the view
// exists, and the scene holds both the overlay and the sheet, so one scene serves every setup.
constexpr char kScene[] = R"(import QtQuick
import Solvane
Rectangle {
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#2b4a6f" }
        GradientStop { position: 0.6; color: "#6d8a6a" }
        GradientStop { position: 1.0; color: "#3a3020" }
    }
    CaptionOverlay { anchors.fill: parent; controlsVisible: false }
    CaptionSheet { objectName: "sheet" }
}
)";

// Builds a fresh Channel on each call, so the link given to setPlayerLink() and the one given to
// start() share a URL but not an object.
solvane::StreamLink link() {
  solvane::Channel row;
  row.setUrl(QStringLiteral("http://127.0.0.1/news.m3u8"));
  return {std::make_shared<const solvane::Channel>(row), nullptr};
}

}  // namespace

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  // Declared before the scope and the view, so it is destroyed after them and its folder outlives
  // both.
  QTemporaryDir dir;
  auto fake = std::make_shared<test::FakeCaptionServices>();
  // Only "downloading" begins without the tiny model; the progress reported further down then has
  // a download to belong to.
  fake->installed[SpeechModel::tiny] = options->setup != QLatin1String("downloading");
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      deviceIsTvProvider.overrideWithValue(false),
      captionServicesProvider.overrideWithValue(std::shared_ptr<CaptionServices>(fake)),
  });
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(options->lang);
  auto &captions = scope.notifier(captionControllerProvider);
  captions.setPlayerLink(link());

  const QString setup = options->setup;
  // The failure text is set before start() below, so the fake already holds it when captions
  // begin.
  if (setup == QLatin1String("error")) {
    fake->workerFailure = QStringLiteral(
        "creating the voice-activity detector: Load model from /home/user/.local/share/Solvane/subtitles/"
        "silero_vad.onnx failed: Protobuf parsing failed, the file holds an error page instead of a model");
  }
  // The sheet setup never starts captions. For the others, one pass of the event loop lets queued
  // work run before the fake is steered further.
  if (setup != QLatin1String("sheet")) {
    auto starting = captions.start(link());
    QCoreApplication::processEvents();
  }
  if (setup == QLatin1String("downloading")) fake->progress(SpeechModel::tiny, 0.42);
  // A caption can only come from a worker that exists, and back() on an empty list would be
  // undefined, hence the check.
  if (setup == QLatin1String("running") && !fake->workers.empty())
    emit fake->workers.back()->caption(
        QStringLiteral("Good evening. Heavy rain is expected along the coast tonight."));
  // Moves the fake clock 16 seconds ahead with no caption sent, instead of waiting in real time.
  if (setup == QLatin1String("noaudio")) fake->manualClock.advance(std::chrono::seconds(16));

  QFile scene(dir.filePath("CaptionsScene.qml"));
  if (!scene.open(QIODevice::WriteOnly)) return 1;
  scene.write(kScene);
  // Closing flushes the text to disk before the view reads the same path.
  scene.close();

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.resize(options->size);
  view.setSource(QUrl::fromLocalFile(scene.fileName()));
  if (!view.rootObject()) return 1;
  view.show();
  if (setup == QLatin1String("sheet")) {
    QObject *sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("sheet"));
    if (sheet) QMetaObject::invokeMethod(sheet, "open");
  }
  shot::settle(800);
  const bool ok = shot::grabTo(view, options->out);
  // The root refers to a local object, so it is cleared while that scope is still alive.
  ProviderScope::setRoot(nullptr);
  return ok ? 0 : 1;
}
