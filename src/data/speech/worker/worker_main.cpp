// The speech worker process. The program starts it with pipes for standard
// input and output and talks to it in frames (frames.h): first the start
// message, then blocks of samples, one at a time, in order; a stop frame or
// the end of its input ends it. It answers the start with "ready" or with
// "error" and the failure's text, then sends one frame per caption.

#include "data/speech/worker/frames.h"
#include "data/speech/worker/speech_engine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using solvane::speech::FrameKind;

int gOut = -1;  // the frame channel; standard output itself goes to stderr

bool readExactly(int fd, char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void send(FrameKind kind, std::string_view payload) {
  const std::string frame = solvane::speech::encodeFrame(kind, payload);
  const char *data = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    const ssize_t n = write(gOut, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);  // the program is gone
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

struct Frame {
  FrameKind kind;
  std::string payload;
};

std::optional<Frame> nextFrame() {
  char header[solvane::speech::kFrameHeader];
  if (!readExactly(0, header, sizeof header)) return std::nullopt;
  const std::uint32_t n = solvane::speech::frameLength(header);
  if (n > solvane::speech::kMaxFramePayload) return std::nullopt;
  Frame frame{static_cast<FrameKind>(header[4]), std::string(n, '\0')};
  if (n > 0 && !readExactly(0, frame.payload.data(), n)) return std::nullopt;
  return frame;
}

solvane::speech::EngineConfig configFrom(const std::string &json) {
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
  const QJsonObject files = o.value(QStringLiteral("files")).toObject();
  solvane::speech::EngineConfig c;
  c.encoder = files.value(QStringLiteral("encoder")).toString();
  c.decoder = files.value(QStringLiteral("decoder")).toString();
  c.tokens = files.value(QStringLiteral("tokens")).toString();
  c.vad = files.value(QStringLiteral("vad")).toString();
  c.task = o.value(QStringLiteral("task")).toString();
  c.language = o.value(QStringLiteral("language")).toString();
  c.threads = o.value(QStringLiteral("threads")).toInt(2);
  c.libraryFolder = o.value(QStringLiteral("libraryFolder")).toString();
  return c;
}

}  // namespace

int main() {
  // The library and its runtime may print to standard output; keep the frame
  // channel for ourselves and send everything else to stderr.
  gOut = dup(1);
  dup2(2, 1);

  const auto start = nextFrame();
  if (!start || start->kind != FrameKind::start) return 1;

  std::unique_ptr<solvane::speech::SpeechEngine> engine;
  try {
    engine = std::make_unique<solvane::speech::SpeechEngine>(configFrom(start->payload));
  } catch (const std::exception &e) {
    send(FrameKind::error, e.what());
    return 0;
  } catch (...) {
    send(FrameKind::error, "unknown failure");
    return 0;
  }
  send(FrameKind::ready, {});

  std::vector<float> block;
  while (auto frame = nextFrame()) {
    if (frame->kind == FrameKind::stop) break;
    if (frame->kind != FrameKind::samples) continue;
    block.resize(frame->payload.size() / sizeof(float));
    std::memcpy(block.data(), frame->payload.data(), block.size() * sizeof(float));
    try {
      for (const QString &caption : engine->accept(block)) send(FrameKind::caption, caption.toStdString());
    } catch (const std::exception &e) {
      std::fprintf(stderr, "speech worker: %s\n", e.what());
    }
  }
  engine.reset();
  return 0;
}
