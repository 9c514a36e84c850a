#pragma once

// The model folder "subtitles" in the application-support folder: the shared
// voice-activity file and one folder per recogniser model.
//
// Every download is checked before it takes its final name: status 200, the
// announced length when there is one, and for the voice-activity file its
// known SHA-256, so an error page never becomes a model file. There is one
// install per model at a time: a second `download` of a model whose install
// is running joins it (same future, its progress too) instead of starting
// another; only `cancel` (or `deleteAll`) ends it.
//
// Use from one thread with an event loop; futures complete on it.

#include "core/http/http_client.h"
#include "data/speech/model_unpack.h"
#include "data/speech/speech_model.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace solvane {

struct SpeechModelStoreOptions {
  QString root;  // the model folder; created by a download
  QUrl release = defaultSpeechModelRelease();
  // SHA-256 (hex) the voice-activity file must have; empty: not checked.
  QByteArray vadSha256;
  UnpackLimits limits;
};

// The published silero_vad.onnx's SHA-256.
inline constexpr char kSileroVadSha256[] = "a35ebf52fd3ce5f1469b2a36158dba761bc47b973ea3382b3186ca15b1f5af28";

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

  // Cancels running installs, then removes the model folder with everything
  // in it. Nothing happens when there is no folder.
  [[nodiscard]] QFuture<void> deleteAll();

 private:
  struct Install;
  QCoro::Task<void> run(SpeechModel model, std::shared_ptr<Install> install);
  QCoro::Task<void> fetchChecked(QUrl url, QString target, std::shared_ptr<Install> install,
                                 QByteArray sha256, bool reportProgress);

  SpeechModelStoreOptions options_;
  std::shared_ptr<HttpClient> client_;
  std::map<SpeechModel, std::shared_ptr<Install>> installs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace solvane
