// A stand-in for sherpa-onnx's C interface library, for the speech worker's
// tests. The voice-activity detector finishes a segment at every window whose
// first sample is kSegmentMarker; the segment's id is the second sample x 1000,
// and "decoding" gives the text "segment <id>." Model paths steer failures:
// "fail-create" refuses, "throw-create" throws through the C interface,
// "abort-create" aborts. Segment 999 decodes for 30 s. Each call is logged to
// the file named by FAKE_SHERPA_LOG.

#include "data/speech/worker/sherpa_c_api.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// 0.75 has an exact binary form, so comparing samples with == is reliable.
constexpr float kSegmentMarker = 0.75f;

// The file is opened in append mode and closed again for each line, so earlier lines survive an
// abort or a kill of the process. With the variable unset, nothing is logged.
void logLine(const std::string &line) {
  const char *path = std::getenv("FAKE_SHERPA_LOG");
  if (!path) return;
  if (FILE *f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Handles the two failures that do not return. "fail-create" is left to the create functions,
// because they must return null themselves.
void failures(const char *path) {
  const std::string p = path ? path : "";
  if (p.find("abort-create") != std::string::npos) std::abort();
  if (p.find("throw-create") != std::string::npos) throw std::runtime_error("fake model is not ONNX");
}

}  // namespace

// Finished segments wait here oldest first, each a copy of the whole window that carried the
// marker.
struct SherpaOnnxVoiceActivityDetector {
  std::deque<std::vector<float>> segments;
};
// Holds no state: the decoded text depends only on the samples in the stream.
struct SherpaOnnxOfflineRecognizer {};
struct SherpaOnnxOfflineStream {
  std::vector<float> samples;
};

extern "C" {

// The visibility attribute exports the symbol even when the library is built with hidden symbols
// by default. The unnamed float argument is ignored.
__attribute__((visibility("default"))) const SherpaOnnxVoiceActivityDetector *
SherpaOnnxCreateVoiceActivityDetector(const SherpaOnnxVadModelConfig *config, float) {
  // Runs before the log line, so a create that fails leaves no "vad-create" entry.
  failures(config->silero_vad.model);
  if (std::strstr(config->silero_vad.model, "fail-create")) return nullptr;
  logLine("vad-create window=" + std::to_string(config->silero_vad.window_size));
  return new SherpaOnnxVoiceActivityDetector;
}

__attribute__((visibility("default"))) void SherpaOnnxVoiceActivityDetectorAcceptWaveform(
    const SherpaOnnxVoiceActivityDetector *vad, const float *samples, int32_t n) {
  logLine("vad-accept " + std::to_string(n));
  // At least two samples are needed because the second one carries the id. A window that starts
  // 0.75, 0.007 becomes segment 7; a window without the marker is dropped. The const_cast is legal
  // because the detector was created as a non-const object.
  if (n > 1 && samples[0] == kSegmentMarker)
    const_cast<SherpaOnnxVoiceActivityDetector *>(vad)->segments.emplace_back(samples, samples + n);
}

__attribute__((visibility("default"))) int32_t SherpaOnnxVoiceActivityDetectorEmpty(
    const SherpaOnnxVoiceActivityDetector *vad) {
  return vad->segments.empty() ? 1 : 0;
}

// Hands out a separate copy, so the segment stays valid after Pop and must be released with
// SherpaOnnxDestroySpeechSegment. Callers have to check Empty first: front() on an empty deque is
// undefined.
__attribute__((visibility("default"))) const SherpaOnnxSpeechSegment *SherpaOnnxVoiceActivityDetectorFront(
    const SherpaOnnxVoiceActivityDetector *vad) {
  const auto &front = vad->segments.front();
  auto *segment = new SherpaOnnxSpeechSegment;
  segment->start = 0;
  segment->n = static_cast<int32_t>(front.size());
  segment->samples = new float[front.size()];
  std::memcpy(segment->samples, front.data(), front.size() * sizeof(float));
  return segment;
}

__attribute__((visibility("default"))) void SherpaOnnxDestroySpeechSegment(const SherpaOnnxSpeechSegment *s) {
  // The sample array has its own allocation, so it must go before the struct that holds its
  // pointer.
  delete[] s->samples;
  delete s;
}

__attribute__((visibility("default"))) void SherpaOnnxVoiceActivityDetectorPop(
    const SherpaOnnxVoiceActivityDetector *vad) {
  const_cast<SherpaOnnxVoiceActivityDetector *>(vad)->segments.pop_front();
}

__attribute__((visibility("default"))) void SherpaOnnxDestroyVoiceActivityDetector(
    const SherpaOnnxVoiceActivityDetector *vad) {
  logLine("vad-destroy");
  delete vad;
}

__attribute__((visibility("default"))) const SherpaOnnxOfflineRecognizer *SherpaOnnxCreateOfflineRecognizer(
    const SherpaOnnxOfflineRecognizerConfig *config) {
  // Of the recogniser's model paths, only the encoder's steers failures.
  failures(config->model_config.whisper.encoder);
  if (std::strstr(config->model_config.whisper.encoder, "fail-create")) return nullptr;
  // Writes the received settings on one line, so a test can check what the worker passed through
  // the C structs.
  logLine(std::string("recognizer-create task=") + config->model_config.whisper.task +
          " language=" + config->model_config.whisper.language +
          " threads=" + std::to_string(config->model_config.num_threads) +
          " method=" + config->decoding_method + " type=" + config->model_config.model_type);
  return new SherpaOnnxOfflineRecognizer;
}

__attribute__((visibility("default"))) const SherpaOnnxOfflineStream *SherpaOnnxCreateOfflineStream(
    const SherpaOnnxOfflineRecognizer *) {
  return new SherpaOnnxOfflineStream;
}

__attribute__((visibility("default"))) void SherpaOnnxAcceptWaveformOffline(
    const SherpaOnnxOfflineStream *stream, int32_t, const float *samples, int32_t n) {
  // Replaces earlier samples instead of appending. Decoding reads samples[1], so the stream needs
  // at least two.
  const_cast<SherpaOnnxOfflineStream *>(stream)->samples.assign(samples, samples + n);
}

__attribute__((visibility("default"))) void SherpaOnnxDecodeOfflineStream(
    const SherpaOnnxOfflineRecognizer *, const SherpaOnnxOfflineStream *stream) {
  // Rounds because a float such as 0.007 times 1000 may land just beside 7, and truncation could
  // then give the wrong id.
  const long id = std::lround(stream->samples[1] * 1000.0f);
  // Logged before the sleep, so a test can see that a slow decode has begun while it is still
  // blocked.
  logLine("decode-begin " + std::to_string(id));
  if (id == 999) std::this_thread::sleep_for(std::chrono::seconds(30));
}

// Works the id out from the samples again, since decoding stores nothing in the stream.
__attribute__((visibility("default"))) const char *SherpaOnnxGetOfflineStreamResultAsJson(
    const SherpaOnnxOfflineStream *stream) {
  const long id = std::lround(stream->samples[1] * 1000.0f);
  // The leading space and "[Music]" tag are noise for caption cleaning to strip, which leaves
  // "segment 7." for id 7.
  const std::string json = "{\"text\": \" [Music] segment " + std::to_string(id) + ".\", \"tokens\": []}";
  // One extra byte holds the terminating zero. The buffer comes from new[], so it must be released
  // through SherpaOnnxDestroyOfflineStreamResultJson, which uses delete[].
  char *out = new char[json.size() + 1];
  std::memcpy(out, json.c_str(), json.size() + 1);
  return out;
}

__attribute__((visibility("default"))) void SherpaOnnxDestroyOfflineStreamResultJson(const char *s) {
  delete[] s;
}

__attribute__((visibility("default"))) void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream *s) {
  delete s;
}

__attribute__((visibility("default"))) void SherpaOnnxDestroyOfflineRecognizer(
    const SherpaOnnxOfflineRecognizer *r) {
  logLine("recognizer-destroy");
  delete r;
}

}  // extern "C"
