// The voice-activity pass of the speech worker on a spoken clip (audio
// seconds per CPU second, counter audio_s), and the audio tap's polling cost
// for each second of audio it hands on.

#include "data/speech/speech_clip.h"
#include "data/speech/worker/speech_engine.h"
#include "domain/captions/audio_tap.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace solvane;

const QVector<float> &spokenClip() {
  static const QVector<float> samples = [] {
    QTemporaryDir dir;
    const QString raw = test::makeSpeechClip(
        dir.path(),
        {"The weather is sunny today.", "Trains leave every ten minutes.", "Please close the door."});
    return raw.isEmpty() ? QVector<float>() : test::readPcm16(raw);
  }();
  return samples;
}

void BM_VadPass(benchmark::State &state) {
  if (!test::haveRealSherpa()) return state.SkipWithError("sherpa-onnx npm packages not installed");
  const QVector<float> &samples = spokenClip();
  if (samples.isEmpty()) return state.SkipWithError("espeak-ng and sox not installed");
  auto lib = std::make_shared<const speech::SherpaLibrary>(test::realSherpaDir());
  std::size_t segments = 0;
  for (auto _ : state) {
    speech::VoiceActivity vad(lib, test::realSileroModel());
    for (qsizetype at = 0; at < samples.size(); at += 4800) {
      const auto n = std::min<qsizetype>(4800, samples.size() - at);
      segments +=
          vad.accept(std::span<const float>(samples.constData() + at, static_cast<std::size_t>(n))).size();
    }
  }
  benchmark::DoNotOptimize(segments);
  // Seconds of audio per CPU second.
  state.counters["audio_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(samples.size()) / speech::kSampleRate,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VadPass)->Unit(benchmark::kMillisecond);

// One poll of 300 ms of new audio (9,600 bytes), as the tap does it; audio_s
// is seconds of audio handed on per CPU second.
void BM_VadTapPoll(benchmark::State &state) {
  AudioTapOptions options;
  options.pollInterval = std::chrono::hours(1);  // polled by hand below
  AudioTap tap([](const QString &) {}, options);
  qsizetype delivered = 0;
  QObject::connect(&tap, &AudioTapHandle::samples, [&](const QVector<float> &b) { delivered += b.size(); });
  // A stream that never plays: nothing but us writes into the file.
  auto opening = tap.start(QStringLiteral("http://127.0.0.1:9/none.ts"), {});
  QFile writer(tap.filePath());
  if (!writer.open(QIODevice::Append)) return state.SkipWithError("no audio file");
  const QByteArray block(9600, '\x01');
  for (auto _ : state) {
    state.PauseTiming();
    writer.write(block);
    writer.flush();
    state.ResumeTiming();
    tap.poll();
  }
  benchmark::DoNotOptimize(delivered);
  state.counters["audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VadTapPoll);

}  // namespace
