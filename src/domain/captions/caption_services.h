#pragma once

// What the captions controller uses of the rest of the program, so that its
// tests can run it over fakes: the model store, the speech worker, the audio
// tap, the two preferences, a clock for its timers and the log.

#include "data/speech/speech_model.h"
#include "data/speech/speech_worker.h"
#include "media/media_player.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace solvane {

class ProviderScope;

// The stored choices of the captions (the settings "captionLang" and
// "captionModel").
enum class CaptionPreference { language, model };
class SpeechModelStore;

// Plays a stream a second time, hidden, and hands out its sound as 16 kHz
// mono float samples.
class AudioTapHandle : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<void> start(QString url, RequestHeaders headers) = 0;
  virtual QCoro::Task<void> stop() = 0;
  virtual QCoro::Task<void> dispose() = 0;

 signals:
  void samples(const QVector<float> &block);
};

// One-shot timers; dropping the token cancels one.
class CaptionClock {
 public:
  using Token = std::shared_ptr<void>;
  virtual ~CaptionClock() = default;
  [[nodiscard]] virtual Token after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

class CaptionServices {
 public:
  using Progress = std::function<void(std::optional<double>)>;
  virtual ~CaptionServices() = default;

  [[nodiscard]] virtual std::optional<SpeechModelFiles> installedModel(SpeechModel model) = 0;
  // Joins the running install of the same model, if any.
  [[nodiscard]] virtual QFuture<SpeechModelFiles> downloadModel(SpeechModel model, Progress progress) = 0;
  virtual void cancelDownload(SpeechModel model) = 0;
  // Removes the files the speech worker could not load (see
  // SpeechModelStore::discardUnloadable); returns their paths.
  virtual QStringList discardUnloadable(SpeechModel model, const QString &why) = 0;
  [[nodiscard]] virtual QFuture<void> deleteModels() = 0;

  [[nodiscard]] virtual QCoro::Task<std::shared_ptr<SpeechWorkerHandle>> startWorker(
      SpeechModelFiles files) = 0;
  [[nodiscard]] virtual std::unique_ptr<AudioTapHandle> makeTap() = 0;

  [[nodiscard]] virtual std::optional<QString> preference(CaptionPreference which) = 0;
  virtual QCoro::Task<void> setPreference(CaptionPreference which, QString value) = 0;

  [[nodiscard]] virtual CaptionClock &clock() = 0;
  virtual void log(const QString &line) = 0;
};

// The program's own: the model store in the application-support folder, the
// worker process, the libmpv tap, the preference store and Qt timers.
class ProgramCaptionServices : public CaptionServices {
 public:
  // Reads and writes the caption settings of `scope`, which outlives it.
  explicit ProgramCaptionServices(ProviderScope *scope);
  ~ProgramCaptionServices() override;

  std::optional<SpeechModelFiles> installedModel(SpeechModel model) override;
  QFuture<SpeechModelFiles> downloadModel(SpeechModel model, Progress progress) override;
  void cancelDownload(SpeechModel model) override;
  QFuture<void> deleteModels() override;
  QStringList discardUnloadable(SpeechModel model, const QString &why) override;
  QCoro::Task<std::shared_ptr<SpeechWorkerHandle>> startWorker(SpeechModelFiles files) override;
  std::unique_ptr<AudioTapHandle> makeTap() override;
  std::optional<QString> preference(CaptionPreference which) override;
  QCoro::Task<void> setPreference(CaptionPreference which, QString value) override;
  CaptionClock &clock() override;
  void log(const QString &line) override;

 private:
  ProviderScope *scope_;
  std::unique_ptr<SpeechModelStore> store_;
  std::unique_ptr<CaptionClock> clock_;
};

}  // namespace solvane
