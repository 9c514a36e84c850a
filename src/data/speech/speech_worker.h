#pragma once

// The main side of the speech worker: a child process (solvane-speech-worker)
// that loads sherpa-onnx and turns sample blocks into captions. The process
// shares no memory with the program; samples go down its standard input and
// captions come back on its standard output, in frames. A library that
// aborts ends only that process: a start then fails, a running worker just
// falls silent.

#include "data/speech/speech_model.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVector>

#include <chrono>
#include <memory>

class QProcess;
class QTimer;

namespace solvane {

// What the captions controller holds; fakes in tests derive from it.
class SpeechWorkerHandle : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Sends one block of 16 kHz mono samples; returns at once.
  virtual void feed(const QVector<float> &samples) = 0;
  // Asks the worker to end; it is ended for good shortly after. Returns at once.
  virtual void stop() = 0;

 signals:
  void caption(const QString &text);
};

struct SpeechWorkerOptions {
  QString program;  // empty: speechWorkerProgram()
  QString task = QStringLiteral("translate");
  QString language;  // empty: the model detects the language
  int threads = 2;
  QString libraryFolder;  // empty: the library by bare name
  std::chrono::milliseconds handshakeTimeout{60'000};
  std::chrono::milliseconds forcedEndAfterStop{2'000};
};

// $SOLVANE_SPEECH_WORKER, else "solvane-speech-worker" beside the program,
// else the installed one (libexec/solvane), else the one of the build tree.
[[nodiscard]] QString speechWorkerProgram();

class SpeechWorker : public SpeechWorkerHandle, public std::enable_shared_from_this<SpeechWorker> {
  Q_OBJECT

 public:
  // Starts the process and waits for its handshake. Fails with the worker's
  // own error text, with a time-out, or when the process ends first.
  [[nodiscard]] static QFuture<std::shared_ptr<SpeechWorker>> start(const SpeechModelFiles &files,
                                                                    SpeechWorkerOptions options = {});
  ~SpeechWorker() override;

  void feed(const QVector<float> &samples) override;
  void stop() override;
  // Whether the process still runs.
  [[nodiscard]] bool isRunning() const;
  [[nodiscard]] qint64 processId() const;
  // Workers not yet destroyed, in this process (tests).
  [[nodiscard]] static int liveCount();

 signals:
  void finished();

 private:
  struct Token {};

 public:
  SpeechWorker(Token, SpeechWorkerOptions options);

 private:
  void readFrames();

  SpeechWorkerOptions options_;
  QProcess *process_ = nullptr;
  QTimer *handshakeTimer_ = nullptr;
  QByteArray pending_;
  bool ready_ = false;
  bool stopping_ = false;
  // Held while nobody else may: during the start and from stop until the
  // process has ended.
  std::shared_ptr<SpeechWorker> keepAlive_;
  void releaseLater();
  std::function<void(QString)> failStart_;
  std::function<void()> completeStart_;
};

}  // namespace solvane
