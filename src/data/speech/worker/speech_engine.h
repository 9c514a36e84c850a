#pragma once

// The worker's side of live captions: sherpa-onnx loaded at run time, a
// Silero voice-activity detector that cuts the samples into stretches of
// speech, and the offline Whisper recogniser that turns each into text.
// Every library call is guarded: an exception thrown through the library's
// C interface becomes an EngineError here. (A library that aborts takes the
// worker process with it; that is why this runs in a process of its own.)

#include "data/speech/worker/sherpa_c_api.h"

#include <QString>

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace solvane::speech {

class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kSampleRate = 16000;
inline constexpr std::size_t kVadWindow = 512;

// The C interface library, by bare name through the system's library search
// ("libsherpa-onnx-c-api.so") or from `folder` when one is given.
class SherpaLibrary {
 public:
  explicit SherpaLibrary(const QString &folder = {});
  ~SherpaLibrary();
  SherpaLibrary(const SherpaLibrary &) = delete;
  SherpaLibrary &operator=(const SherpaLibrary &) = delete;

  sherpa::CreateVad createVad = nullptr;
  sherpa::VadAccept vadAccept = nullptr;
  sherpa::VadEmpty vadEmpty = nullptr;
  sherpa::VadFront vadFront = nullptr;
  sherpa::DestroySegment destroySegment = nullptr;
  sherpa::VadPop vadPop = nullptr;
  sherpa::DestroyVad destroyVad = nullptr;
  sherpa::CreateRecognizer createRecognizer = nullptr;
  sherpa::CreateStream createStream = nullptr;
  sherpa::AcceptWaveform acceptWaveform = nullptr;
  sherpa::Decode decode = nullptr;
  sherpa::ResultJson resultJson = nullptr;
  sherpa::DestroyJson destroyJson = nullptr;
  sherpa::DestroyStream destroyStream = nullptr;
  sherpa::DestroyRecognizer destroyRecognizer = nullptr;

 private:
  void *handle_ = nullptr;
};

// The detector with the carried remainder: it sees exactly 512-sample
// windows, in order, however the samples arrive.
class VoiceActivity {
 public:
  VoiceActivity(std::shared_ptr<const SherpaLibrary> library, const QString &modelPath);
  ~VoiceActivity();
  VoiceActivity(const VoiceActivity &) = delete;
  VoiceActivity &operator=(const VoiceActivity &) = delete;

  // Every speech segment finished by this block, oldest first.
  std::vector<std::vector<float>> accept(std::span<const float> block);
  [[nodiscard]] std::size_t carried() const noexcept { return carry_.size(); }

 private:
  std::shared_ptr<const SherpaLibrary> lib_;
  const SherpaOnnxVoiceActivityDetector *vad_ = nullptr;
  std::vector<float> carry_;
};

// When one step finishes more than 3 segments only the last 2 are heard.
void keepLatestSegments(std::vector<std::vector<float>> &segments);

struct EngineConfig {
  QString encoder, decoder, tokens, vad;
  QString task = QStringLiteral("translate");
  QString language;  // empty: the model detects it
  int threads = 2;
  QString libraryFolder;  // empty: by bare name
};

class SpeechEngine {
 public:
  // Throws EngineError when the library or a model cannot be loaded.
  explicit SpeechEngine(const EngineConfig &config);
  ~SpeechEngine();
  SpeechEngine(const SpeechEngine &) = delete;
  SpeechEngine &operator=(const SpeechEngine &) = delete;

  // The cleaned captions of the segments this block finished. A segment
  // whose decoding fails is skipped.
  std::vector<QString> accept(std::span<const float> block);

 private:
  QString decode(const std::vector<float> &segment);

  std::shared_ptr<const SherpaLibrary> lib_;
  std::unique_ptr<VoiceActivity> vad_;
  const SherpaOnnxOfflineRecognizer *recognizer_ = nullptr;
};

}  // namespace solvane::speech
