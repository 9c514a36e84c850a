// Players destroyed one after another, as a long session of zapping does:
// the threads that take their handles down do not pile up.

#include "features/player/real_playback.h"
#include "media/mpv_player.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

int threadCount() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Thread stacks still mapped: a one-page guard right below a writable
// mapping. A thread that ended without being joined keeps its stack, and
// /proc/self/task no longer lists it.
int mappedStacks() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  int stacks = 0;
  bool guardBefore = false;
  quint64 guardEnd = 0;
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 2) continue;
    const QList<QByteArray> range = fields[0].split('-');
    if (range.size() != 2) continue;
    const quint64 start = range[0].toULongLong(nullptr, 16);
    const quint64 end = range[1].toULongLong(nullptr, 16);
    if (guardBefore && start == guardEnd && fields[1].startsWith("rw")) ++stacks;
    guardBefore = fields[1] == "---p" && end - start == 4096;
    guardEnd = end;
  }
  return stacks;
}

PlayerOptions headless() { return test::headlessOptions(); }

TEST(MpvTeardown, AThousandZapsHoldNoMoreThreadsThanTen) {
  const auto zap = [](int times) {
    for (int i = 0; i < times; ++i) {
      auto player = std::make_unique<MpvPlayer>(headless());
      ASSERT_TRUE(player->valid());
    }
  };
  const int before = threadCount();
  zap(10);
  // Each handle's own threads end with its teardown.
  ASSERT_TRUE(test::waitUntil([&] { return threadCount() <= before + 1; }, 30s)) << threadCount();
  const int threadsAfterTen = threadCount();
  const int stacksAfterTen = mappedStacks();
  ASSERT_GT(stacksAfterTen, 0);

  zap(1000);
  EXPECT_TRUE(test::waitUntil([&] { return threadCount() <= threadsAfterTen; }, 120s))
      << threadCount() << " threads, " << threadsAfterTen << " after ten";
  // The stack cache of the C library keeps a few stacks of joined threads.
  EXPECT_LE(mappedStacks(), stacksAfterTen + 8);
}

}  // namespace
}  // namespace solvane
