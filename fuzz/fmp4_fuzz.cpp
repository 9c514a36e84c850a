// Rebases any bytes as two fragmented-MP4 segments of one recording and
// aborts when the rewrite changes the length or the box layout of a segment,
// touches a byte outside a "sidx" type or a "tfdt" decode time, or is not
// settled: a fresh rebaser over a rebased recording changes nothing more.
#include "data/recorder/stream_recorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace solvane;

namespace {

[[noreturn]] void fail(const char *what, qsizetype at) {
  std::fprintf(stderr, "%s at byte %lld\n", what, static_cast<long long>(at));
  std::abort();
}

struct Box {
  qsizetype start;
  qsizetype size;
  qsizetype header;
  QByteArray type;
  bool operator==(const Box &) const = default;
};

std::uint64_t be(const QByteArray &b, qsizetype at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Every box the rebaser visits, in visiting order: the boxes of a range in
// turn, "moof" and "traf" opened in place. Kept on a list of open ranges,
// since the input may nest as deep as its size allows.
std::vector<Box> layout(const QByteArray &b) {
  std::vector<Box> boxes;
  std::vector<std::pair<qsizetype, qsizetype>> open{{0, b.size()}};
  while (!open.empty()) {
    auto &[at, end] = open.back();
    if (at + 8 > end) {
      open.pop_back();
      continue;
    }
    std::uint64_t size = be(b, at, 4);
    qsizetype header = 8;
    if (size == 1 && at + 16 <= end) {
      size = be(b, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = static_cast<std::uint64_t>(end - at);
    }
    if (size < static_cast<std::uint64_t>(header) || size > static_cast<std::uint64_t>(end - at)) {
      open.pop_back();
      continue;
    }
    const Box box{at, static_cast<qsizetype>(size), header, b.mid(at + 4, 4)};
    at += box.size;
    boxes.push_back(box);
    if (box.type == "moof" || box.type == "traf") open.emplace_back(box.start + header, box.start + box.size);
  }
  return boxes;
}

void checkRewrite(const QByteArray &before, const QByteArray &after) {
  if (after.size() != before.size()) fail("length changed", after.size());
  std::vector<Box> expected = layout(before);
  std::vector<bool> mayChange(static_cast<std::size_t>(before.size()), false);
  for (Box &box : expected) {
    if (box.type == "sidx") {
      box.type = "free";
      for (qsizetype i = 4; i < 8; ++i) mayChange[static_cast<std::size_t>(box.start + i)] = true;
    } else if (box.type == "tfdt") {
      for (qsizetype i = box.header + 4; i < box.header + 12 && i < box.size; ++i)
        mayChange[static_cast<std::size_t>(box.start + i)] = true;
    }
  }
  for (qsizetype i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !mayChange[static_cast<std::size_t>(i)])
      fail("byte outside its field changed", i);
  if (layout(after) != expected) fail("box layout changed", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const QByteArray segments[] = {input.left(input.size() / 2), input.mid(input.size() / 2)};
  Fmp4Rebaser rebaser;
  QByteArray rebased[2];
  for (int i = 0; i < 2; ++i) {
    rebased[i] = segments[i];
    rebaser.rebase(rebased[i]);
    checkRewrite(segments[i], rebased[i]);
  }
  // The same halves as the init segment and a segment after a discontinuity.
  Fmp4Rebaser joined;
  joined.readInit(segments[0]);
  QByteArray first = segments[0];
  joined.rebase(first);
  QByteArray after = segments[1];
  joined.rebase(after, true);
  checkRewrite(segments[1], after);
  Fmp4Rebaser again;
  for (const QByteArray &segment : rebased) {
    QByteArray twice = segment;
    again.rebase(twice);
    if (twice != segment) fail("a second rebasing changed a rebased recording", 0);
  }
  return 0;
}
