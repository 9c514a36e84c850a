#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <functional>

namespace solvane::bench {

// Prints the monotonic clock in nanoseconds at the first frame `window` swaps
// once `ready` holds, then ends the event loop.
inline void printFirstFrame(QQuickWindow &window, std::function<bool()> ready) {
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [ready = std::move(ready), done = false]() mutable {
        if (done || !ready()) return;
        done = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        std::fflush(stdout);
        // frameSwapped comes on the render thread where the loop is threaded.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

}  // namespace solvane::bench
