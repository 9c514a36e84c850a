/*
 * Replaces the playback code's services, replacement search, caption follower and texts with
 * versions that a test controls. Public fields serve both ways: a test sets some to choose the
 * answers and reads others to see which calls were made.
 */
#pragma once

// Stand-ins for the page's calls into the rest of the program.

#include "domain/player/channel_playback.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <optional>
#include <tuple>
#include <vector>

namespace solvane::test {

struct FakeServices : PlaybackServices {
  bool lockedAll = false;
  std::vector<std::tuple<QString, QString, std::int64_t>> history;
  std::vector<Channel> rows;
  std::vector<StreamHealthCompanion> saved;
  QStringList logLines;
  int minutes = 30;
  bool saver = false;
  bool unmetered = true;
  std::vector<bool> awake;

  bool isLocked(const MergedChannel &) override { return lockedAll; }
  void recordWatching(const QString &key, const QString &name, std::int64_t s) override {
    history.emplace_back(key, name, s);
  }
  QCoro::Task<std::vector<Channel>> allChannels() override { co_return rows; }
  QCoro::Task<void> saveHealth(std::vector<StreamHealthCompanion> r) override {
    // Each call replaces the rows of the one before, unlike history, logLines and awake, which
    // grow with every call.
    saved = std::move(r);
    co_return;
  }
  int timeshiftMinutes() override { return minutes; }
  bool dataSaver() override { return saver; }
  bool isOnUnmeteredNetwork() override { return unmetered; }
  void log(const QString &line) override { logLines << line; }
  void setScreenAwake(bool on) override { awake.push_back(on); }
};

// Each run waits until the test answers it.
struct FakeFinder : ReplacementSearch {
  int runs = 0;
  std::optional<QPromise<ReplacementSearchResult>> pending;
  QCoro::Task<ReplacementSearchResult> run(MergedChannelList) override {
    ++runs;
    pending.emplace();
    pending->start();
    // The future is taken before waiting, so it stays valid when answer() moves the promise away.
    QFuture<ReplacementSearchResult> f = pending->future();
    co_return co_await f;
  }
  void answer(QSet<QString> urls) {
    // Needs a run that is waiting, since an empty optional must not be dereferenced. The promise
    // is moved out and `pending` cleared before finishing, so a new run started in response can
    // put its own promise there.
    auto p = std::move(*pending);
    pending.reset();
    p.addResult(ReplacementSearchResult{std::move(urls)});
    p.finish();
  }
};

struct FakeCaptions : CaptionFollower {
  QStringList followed;
  int stops = 0;
  void follow(const StreamLink &link) override { followed << link.channel->url().toString(); }
  void stop() override { ++stops; }
};

// Fixed English wording, so a test can compare whole messages: linkFailed(1, 3) ends in "(1/3)".
struct Texts : PlaybackTexts {
  QString linkFailed(int p, int c) const override {
    return QStringLiteral("Link failed, switching to backup (%1/%2)").arg(p).arg(c);
  }
  QString linksFound(int n) const override {
    return QStringLiteral("Found %1 replacement links, trying them…").arg(n);
  }
  QString channelHidden(const QString &name) const override {
    return QLatin1Char('"') + name + QStringLiteral("\" was hidden");
  }
  QString sleepNotice(int minutes) const override {
    return QStringLiteral("Player will stop in %1 minutes").arg(minutes);
  }
  QString reconnecting() const override { return QStringLiteral("Reconnecting…"); }
};

}  // namespace solvane::test
