/*
 * Turns blocks of samples into cleaned captions through functions looked up in the library at run
 * time. A block goes through VoiceActivity, which feeds the detector whole windows and collects
 * finished segments; SpeechEngine trims that list, decodes each segment on a stream of its own and
 * cleans the text. Everything runs synchronously on the caller's thread, so a block returns only
 * when its segments are decoded. The detector and the engine share ownership of the library
 * object, whose function pointers they need until their own handles are released.
 */
#include "data/speech/worker/speech_engine.h"

#include "data/speech/worker/clean_caption.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>

#include <exception>
#include <utility>

namespace solvane::speech {
namespace {

constexpr char kLibraryName[] = "libsherpa-onnx-c-api.so";

// Runs one library call; a C++ exception that crosses the C interface
// becomes an EngineError naming the call.
template <typename F>
auto guarded(const char *what, F &&call) {
  // EngineError is itself a std::exception, so it has to be caught first; otherwise "no stream"
  // thrown inside decode would come out as "decoding: no stream".
  try {
    return std::forward<F>(call)();
  } catch (const EngineError &) {
    throw;
  } catch (const std::exception &e) {
    throw EngineError(std::string(what) + ": " + e.what());
  } catch (...) {
    throw EngineError(std::string(what) + ": unknown failure");
  }
}

}  // namespace

SherpaLibrary::SherpaLibrary(const QString &folder) {
  // A bare name without a slash makes dlopen search the system's library paths, while a name
  // joined to a folder is opened as that path. RTLD_NOW makes unresolved symbols fail here, not in
  // the middle of a later call.
  const QByteArray path =
      folder.isEmpty() ? QByteArray(kLibraryName) : QFile::encodeName(QDir(folder).filePath(kLibraryName));
  handle_ = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror clears its message once read, so the result is kept and not asked for twice.
    const char *why = dlerror();
    throw EngineError(std::string("cannot load ") + path.constData() + ": " + (why ? why : "unknown"));
  }
  // The slot's own type decides the cast, and nothing checks it against the real function: a name
  // paired with the wrong slot would still compile and load. One missing name fails the
  // constructor, so a finished SherpaLibrary has no null slot.
  auto find = [this](auto &slot, const char *name) {
    void *symbol = dlsym(handle_, name);
    if (!symbol) throw EngineError(std::string("missing function ") + name);
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  try {
    find(createVad, "SherpaOnnxCreateVoiceActivityDetector");
    find(vadAccept, "SherpaOnnxVoiceActivityDetectorAcceptWaveform");
    find(vadEmpty, "SherpaOnnxVoiceActivityDetectorEmpty");
    find(vadFront, "SherpaOnnxVoiceActivityDetectorFront");
    find(destroySegment, "SherpaOnnxDestroySpeechSegment");
    find(vadPop, "SherpaOnnxVoiceActivityDetectorPop");
    find(destroyVad, "SherpaOnnxDestroyVoiceActivityDetector");
    find(createRecognizer, "SherpaOnnxCreateOfflineRecognizer");
    find(createStream, "SherpaOnnxCreateOfflineStream");
    find(acceptWaveform, "SherpaOnnxAcceptWaveformOffline");
    find(decode, "SherpaOnnxDecodeOfflineStream");
    find(resultJson, "SherpaOnnxGetOfflineStreamResultAsJson");
    find(destroyJson, "SherpaOnnxDestroyOfflineStreamResultJson");
    find(destroyStream, "SherpaOnnxDestroyOfflineStream");
    find(destroyRecognizer, "SherpaOnnxDestroyOfflineRecognizer");
  } catch (...) {
    dlclose(handle_);
    handle_ = nullptr;
    throw;
  }
}

// The library stays loaded for the life of the process: onnxruntime keeps
// state made by its initialisers, which an unload would leave dangling.
SherpaLibrary::~SherpaLibrary() = default;

VoiceActivity::VoiceActivity(std::shared_ptr<const SherpaLibrary> library, const QString &modelPath)
    : lib_(std::move(library)) {
  // The config holds only a raw pointer into this array, so the array must outlive the createVad
  // call.
  const QByteArray model = QFile::encodeName(modelPath);
  SherpaOnnxVadModelConfig config{};
  config.silero_vad.model = model.constData();
  config.silero_vad.threshold = 0.5f;
  config.silero_vad.min_silence_duration = 0.4f;
  config.silero_vad.min_speech_duration = 0.3f;
  config.silero_vad.window_size = static_cast<int32_t>(kVadWindow);
  config.silero_vad.max_speech_duration = 8.0f;
  config.sample_rate = kSampleRate;
  config.num_threads = 1;
  config.provider = "cpu";
  config.debug = 0;
  vad_ = guarded("creating the voice-activity detector", [&] { return lib_->createVad(&config, 60.0f); });
  if (!vad_) throw EngineError("the library refused the voice-activity model " + model.toStdString());
  carry_.reserve(kVadWindow);
}

VoiceActivity::~VoiceActivity() {
  if (vad_) {
    try {
      lib_->destroyVad(vad_);
    } catch (...) {  // nothing sensible to do while releasing
    }
  }
}

std::vector<std::vector<float>> VoiceActivity::accept(std::span<const float> block) {
  // Tops up the remainder first, to keep the samples in order. With 100 carried and a block of
  // 1000, 412 complete one window, 512 go straight from the block and the last 76 are carried.
  std::size_t used = 0;
  if (!carry_.empty()) {
    used = std::min(block.size(), kVadWindow - carry_.size());
    carry_.insert(carry_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(used));
    if (carry_.size() == kVadWindow) {
      guarded("voice activity",
              [&] { lib_->vadAccept(vad_, carry_.data(), static_cast<int32_t>(kVadWindow)); });
      carry_.clear();
    }
  }
  while (carry_.empty() && block.size() - used >= kVadWindow) {
    const float *window = block.data() + used;
    guarded("voice activity", [&] { lib_->vadAccept(vad_, window, static_cast<int32_t>(kVadWindow)); });
    used += kVadWindow;
  }
  // A remainder still present here means the block was too short to fill the window and is already
  // wholly in carry_; assigning would lose it.
  if (carry_.empty()) carry_.assign(block.begin() + static_cast<std::ptrdiff_t>(used), block.end());

  std::vector<std::vector<float>> segments;
  guarded("voice activity", [&] {
    // Copies the samples before destroySegment frees them. The pop is what moves the queue on, so
    // it runs even when front gives null; without it the loop would not end.
    while (!lib_->vadEmpty(vad_)) {
      const SherpaOnnxSpeechSegment *segment = lib_->vadFront(vad_);
      if (segment) {
        if (segment->samples && segment->n > 0)
          segments.emplace_back(segment->samples, segment->samples + segment->n);
        lib_->destroySegment(segment);
      }
      lib_->vadPop(vad_);
    }
  });
  return segments;
}

// Three segments stay as they are, but four shrink to the newest two.
void keepLatestSegments(std::vector<std::vector<float>> &segments) {
  if (segments.size() > 3) segments.erase(segments.begin(), segments.end() - 2);
}

SpeechEngine::SpeechEngine(const EngineConfig &config)
    : lib_(std::make_shared<const SherpaLibrary>(config.libraryFolder)),
      vad_(std::make_unique<VoiceActivity>(lib_, config.vad)) {
  // These named arrays keep the bytes alive that c points to until createRecognizer returns. If
  // that call fails, the destructor does not run, but the finished members vad_ and lib_ are still
  // released.
  const QByteArray encoder = QFile::encodeName(config.encoder);
  const QByteArray decoder = QFile::encodeName(config.decoder);
  const QByteArray tokens = QFile::encodeName(config.tokens);
  const QByteArray language = config.language.toUtf8();
  const QByteArray task = config.task.toUtf8();

  SherpaOnnxOfflineRecognizerConfig c{};
  c.feat_config.sample_rate = kSampleRate;
  c.feat_config.feature_dim = 80;
  c.model_config.whisper.encoder = encoder.constData();
  c.model_config.whisper.decoder = decoder.constData();
  c.model_config.whisper.language = language.constData();
  c.model_config.whisper.task = task.constData();
  c.model_config.whisper.tail_paddings = -1;
  c.model_config.tokens = tokens.constData();
  c.model_config.num_threads = config.threads;
  c.model_config.provider = "cpu";
  c.model_config.model_type = "whisper";
  c.model_config.debug = 0;
  c.lm_config.scale = 1.0f;
  c.decoding_method = "greedy_search";
  c.max_active_paths = 4;
  c.hotwords_score = 1.5f;
  c.blank_penalty = 0.0f;
  recognizer_ = guarded("creating the recogniser", [&] { return lib_->createRecognizer(&c); });
  if (!recognizer_) throw EngineError("the library refused the recogniser model " + encoder.toStdString());
}

SpeechEngine::~SpeechEngine() {
  // Both releases go through lib_, which as a member outlives this body.
  vad_.reset();
  if (recognizer_) {
    try {
      lib_->destroyRecognizer(recognizer_);
    } catch (...) {  // nothing sensible to do while releasing
    }
  }
}

std::vector<QString> SpeechEngine::accept(std::span<const float> block) {
  // A detector failure leaves this method as an EngineError, unlike a decoding failure below,
  // which costs one segment. Captions keep the order of the segments, and a block that finishes
  // none gives an empty list.
  auto segments = vad_->accept(block);
  keepLatestSegments(segments);
  std::vector<QString> captions;
  for (const auto &segment : segments) {
    QString text;
    try {
      text = decode(segment);
    } catch (const EngineError &) {
      continue;  // one bad segment costs only itself
    }
    if (auto clean = cleanCaption(text)) captions.push_back(*clean);
  }
  return captions;
}

QString SpeechEngine::decode(const std::vector<float> &segment) {
  return guarded("decoding", [&] {
    const SherpaOnnxOfflineStream *stream = lib_->createStream(recognizer_);
    if (!stream) throw EngineError("no stream");
    QString text;
    try {
      lib_->acceptWaveform(stream, kSampleRate, segment.data(), static_cast<int32_t>(segment.size()));
      lib_->decode(recognizer_, stream);
      // The text is copied out before destroyJson frees the buffer. A null result or unreadable
      // JSON leaves it empty, which cleanCaption turns into no caption.
      if (const char *json = lib_->resultJson(stream)) {
        text = QJsonDocument::fromJson(QByteArray(json)).object().value(QStringLiteral("text")).toString();
        lib_->destroyJson(json);
      }
    } catch (...) {
      // Frees the stream on the failing path too, then lets the surrounding guard name the call.
      lib_->destroyStream(stream);
      throw;
    }
    lib_->destroyStream(stream);
    return text;
  });
}

}  // namespace solvane::speech
