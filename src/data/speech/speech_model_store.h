#pragma once

// The model folder "subtitles" in the application-support folder: the shared
// voice-activity file and one folder per recogniser model.
//
// Every download is checked before it takes its final name: status 200, the
// announced length when there is one, and for the voice-activity file a size
// a model can have, so an error page never becomes a model file. Its content
// is checked by the speech worker's first load: a file the worker cannot
// load is removed (`discardUnloadable`) and downloaded again. There is one
// install per model at a time: a second `download` of a model whose install
// is running joins it (same future, its progress too) instead of starting
// another; only `cancel` (or `deleteAll`) ends it.
//
// Use from one thread with an event loop; futures complete on it.

#include "core/http/http_client.h"
#include "data/speech/model_unpack.h"
#include "data/speech/speech_model.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace solvane {

struct SpeechModelStoreOptions {
  QString root;  // the model folder; created by a download
  QUrl release = defaultSpeechModelRelease();
  // The sizes a voice-activity file may have (its exports are 0.6 to 2 MB).
  qint64 vadMinBytes = 64 * 1024;
  qint64 vadMaxBytes = 64 * 1024 * 1024;
  UnpackLimits limits;
};

// "subtitles" in the application-support folder.
[[nodiscard]] QString speechModelRoot();

class SpeechModelStore : public QObject {
  Q_OBJECT

 public:
  // A fraction 0..1 while the archive downloads (only when its size is
  // known), then once none when the download is complete and unpacking begins.
  using Progress = std::function<void(std::optional<double>)>;

  SpeechModelStore(SpeechModelStoreOptions options, std::shared_ptr<HttpClient> client,
                   QObject *parent = nullptr);
  ~SpeechModelStore() override;

  [[nodiscard]] const QString &root() const noexcept { return options_.root; }

  // The model's files once installed; fails with the download's, the
  // check's or the unpacking's error, or "model files missing after
  // unpacking".
  [[nodiscard]] QFuture<SpeechModelFiles> download(SpeechModel model, Progress progress = {});
  // Cancels the model's running install (its future fails as cancelled).
  void cancel(SpeechModel model);
  [[nodiscard]] bool isInstalling(SpeechModel model) const;

  // The files when the encoder, decoder, tokens and voice-activity file all
  // exist (their content is not looked at).
  [[nodiscard]] std::optional<SpeechModelFiles> installed(SpeechModel model) const;

  // After the speech worker failed to load the model with `why`: removes the
  // file it could not load, so the next start downloads it again: the
  // recogniser's files when it names the recogniser, else the
  // voice-activity file when it names that or the worker died while loading
  // (the voice-activity file is the one whose content no download checks).
  // Returns the removed paths; nothing goes for any other failure (a missing
  // library, say).
  QStringList discardUnloadable(SpeechModel model, const QString &why);

  // Cancels running installs, then removes the model folder with everything
  // in it. Nothing happens when there is no folder.
  [[nodiscard]] QFuture<void> deleteAll();

 private:
  struct Install;
  QCoro::Task<void> run(SpeechModel model, std::shared_ptr<Install> install);
  QCoro::Task<void> fetchChecked(QUrl url, QString target, std::shared_ptr<Install> install,
                                 std::optional<std::pair<qint64, qint64>> sizeRange, bool reportProgress);

  SpeechModelStoreOptions options_;
  std::shared_ptr<HttpClient> client_;
  std::map<SpeechModel, std::shared_ptr<Install>> installs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace solvane
