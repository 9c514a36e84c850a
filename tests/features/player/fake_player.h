/*
 * Stands in for the playback engine and for time, so that player logic can be driven step by step
 * without either. Commands to the fake player add text to one shared log, and the report methods
 * store new state before emitting the matching signal, so a slot that reads the player back sees
 * the new values. Timers handed out by the clock register themselves with it, and their callbacks
 * run inside advance(), on the caller's stack.
 */
#pragma once

// A media player that records what it is asked and reports what the test
// makes it report; and timers on a clock that the test moves by hand.

#include "domain/player/playback_timers.h"
#include "media/media_player.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace solvane::test {

class FakePlayer : public MediaPlayer {
 public:
  QStringList calls;  // "set name=value", "add pairs", "open url", "seek s", "play", ...
  QList<RequestHeaders> openedHeaders;
  bool playing_ = false;
  double position_ = 0;
  double bufferedEnd_ = 0;
  double duration_ = 0;
  bool onDemand_ = false;
  bool buffering_ = false;

  bool setStringProperty(const QString &name, const QString &value) override {
    calls << QStringLiteral("set %1=%2").arg(name, value);
    properties[name] = value;
    return true;
  }
  QString stringProperty(const QString &name) const override {
    auto it = properties.find(name);
    return it == properties.end() ? QString() : it->second;
  }
  bool addDemuxerOptions(const QString &pairs) override {
    calls << QStringLiteral("add ") + pairs;
    return true;
  }
  // Headers are appended once per open, so openedHeaders and opened() match index by index. The
  // bool argument is not recorded.
  void open(const QString &url, const RequestHeaders &headers, bool) override {
    calls << QStringLiteral("open ") + url;
    openedHeaders << headers;
  }
  void stop() override { calls << QStringLiteral("stop"); }
  // Sets the flag but emits nothing; a test that needs playingChanged calls reportPlaying().
  void play() override {
    calls << QStringLiteral("play");
    playing_ = true;
  }
  void pause() override {
    calls << QStringLiteral("pause");
    playing_ = false;
  }
  // Leaves a "play" or "pause" entry in the log, with none of its own.
  void playOrPause() override { playing_ ? pause() : play(); }
  // Four fixed decimals make the entry predictable: 12.5 is logged as "seek 12.5000". position_
  // stays put until the test reports new times.
  void seek(double seconds) override { calls << QStringLiteral("seek %1").arg(seconds, 0, 'f', 4); }
  void setVolume(int) override {}
  void setTrack(TrackKind, const QString &) override {}
  bool playing() const override { return playing_; }
  double position() const override { return position_; }
  double bufferedEnd() const override { return bufferedEnd_; }
  bool buffering() const override { return buffering_; }
  double duration() const override { return duration_; }
  bool onDemand() const override { return onDemand_; }
  TrackLists tracks() const override { return {}; }
  SelectedTracks selectedTracks() const override { return {}; }

  // Reports of the engine.
  void startPicture() { emit videoParamsChanged({640, 360}); }
  void reportBuffering(bool on) {
    buffering_ = on;
    emit bufferingChanged(on);
  }
  void reportPlaying(bool on) {
    playing_ = on;
    emit playingChanged(on);
  }
  void reportOnDemand(double duration) {
    duration_ = duration;
    onDemand_ = true;
    emit onDemandChanged(true);
  }
  void reportError(const QString &m) { emit errorOccurred(m); }
  void reportEnd() { emit endReached(); }
  void reportTimes(double position, double end) {
    position_ = position;
    bufferedEnd_ = end;
    emit positionChanged(position);
  }

  [[nodiscard]] QStringList opened() const {
    QStringList out;
    for (const auto &c : calls) {
      if (c.startsWith(QLatin1String("open "))) out << c.mid(5);
    }
    return out;
  }

  std::map<QString, QString> properties;
};

class ManualClock : public TimerFactory {
 public:
  class Timer : public PlaybackTimer {
   public:
    Timer(ManualClock &clock, bool periodic) : clock_(clock), periodic_(periodic) {}
    // Leaves the clock's list so that advance() never meets a dangling pointer. The clock must
    // therefore outlive its timers.
    ~Timer() override { std::erase(clock_.timers, this); }
    // Arming again replaces the deadline and the callback, counting from the clock's current time.
    void arm(std::chrono::milliseconds interval, std::function<void()> onExpiry) override {
      interval_ = interval;
      due_ = clock_.now + interval;
      onExpiry_ = std::move(onExpiry);
      active_ = true;
    }
    void cancel() override { active_ = false; }
    bool active() const override { return active_; }
    [[nodiscard]] std::chrono::milliseconds interval() const { return interval_; }

    ManualClock &clock_;
    bool periodic_;
    bool active_ = false;
    std::chrono::milliseconds interval_{0};
    std::chrono::milliseconds due_{0};
    std::function<void()> onExpiry_;
  };

  std::unique_ptr<PlaybackTimer> oneShot() override { return make(false); }
  std::unique_ptr<PlaybackTimer> periodic() override { return make(true); }

  // Moves the clock, firing every timer that falls due on the way in order.
  void advance(std::chrono::milliseconds by) {
    const auto target = now + by;
    while (true) {
      Timer *next = nullptr;
      for (auto *t : timers) {
        // A timer due exactly at the target still fires. The strict comparison between deadlines
        // lets the timer made first win a tie.
        if (t->active_ && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
      }
      if (!next) break;
      // The callback sees its own due time, so a timer it arms counts from there and can still
      // fire within this advance.
      now = next->due_;
      if (next->periodic_) {
        // With a 300 ms interval, advancing 1000 ms from zero fires at 300, 600 and 900 and leaves
        // 1200 due.
        next->due_ = now + next->interval_;
      } else {
        // Cleared before the callback runs, so that a callback which arms the timer again is not
        // undone.
        next->active_ = false;
      }
      // A copy, because the callback may re-arm or destroy its timer, which would replace the
      // function while it runs.
      auto run = next->onExpiry_;
      if (run) run();
    }
    now = target;
  }

  // In the order the page makes them: watchdog, stall, notice, history.
  [[nodiscard]] Timer &at(std::size_t i) const { return *timers.at(i); }

  std::chrono::milliseconds now{0};
  // Not owning, in order of creation; destroying a timer shifts the later ones down an index.
  std::vector<Timer *> timers;

 private:
  std::unique_ptr<PlaybackTimer> make(bool periodic) {
    auto t = std::make_unique<Timer>(*this, periodic);
    timers.push_back(t.get());
    return t;
  }
};

}  // namespace solvane::test
