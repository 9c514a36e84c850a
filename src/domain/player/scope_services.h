#pragma once

// The page's calls into the program, over a provider scope; and the
// stand-ins of the parts that have not landed yet (live captions).

#include "core/screen_awake.h"
#include "data/health/replacement_finder.h"
#include "domain/player/channel_playback.h"
#include "domain/providers/provider.h"

namespace solvane {

class ScopePlaybackServices : public PlaybackServices {
 public:
  explicit ScopePlaybackServices(ProviderScope &scope) : scope_(scope) {}

  bool isLocked(const MergedChannel &channel) override;
  void recordWatching(const QString &key, const QString &name, std::int64_t seconds) override;
  QCoro::Task<std::vector<Channel>> allChannels() override;
  QCoro::Task<void> saveHealth(std::vector<StreamHealthCompanion> rows) override;
  int timeshiftMinutes() override;
  bool dataSaver() override;
  bool isOnUnmeteredNetwork() override;
  void log(const QString &line) override;
  void setScreenAwake(bool on) override { awake_.set(on); }

 private:
  ProviderScope &scope_;
  ScreenAwakeHold awake_;
};

// The replacement-link finder over the scope's database, with a client of
// its own; the database is read when a search starts.
class FinderReplacementSearch : public ReplacementSearch {
 public:
  explicit FinderReplacementSearch(ProviderScope &scope) : scope_(scope) {}
  QCoro::Task<ReplacementSearchResult> run(MergedChannelList channels) override;

 private:
  ProviderScope &scope_;
};

// Captions stay off.
class NoCaptions : public CaptionFollower {
 public:
  void follow(const StreamLink &) override {}
  void stop() override {}
};

}  // namespace solvane
