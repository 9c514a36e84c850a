#pragma once

// Up to four channels at once, each tile with its own media player. Only the
// focused tile is heard. The page draws from this state; `changed` asks it to
// draw again. Everything runs on the user-interface thread.

#include "data/channels/channel_merge.h"
#include "media/media_player.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace solvane {

enum class MultiLayout { twoByOne, twoByTwo, onePlusThree };

inline constexpr std::int64_t kTileBufferBytes = 32LL * 1024 * 1024;
inline constexpr char kTileNetworkTimeout[] = "15";
inline constexpr int kTileCount = 4;

// Number of tiles an arrangement shows.
[[nodiscard]] int tilesShown(MultiLayout layout);

class MultiviewState : public QObject {
  Q_OBJECT

 public:
  // Makes the player of a newly opened tile.
  using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>(const PlayerOptions &)>;

  struct Tile {
    MergedChannelPtr channel;
    std::unique_ptr<MediaPlayer> player;
    int linkIndex = 0;
    bool lowBitrate = true;
    // The open at the link index showed a picture or sound.
    bool started = false;
    std::vector<QMetaObject::Connection> subs;

    // Started, not paused and not idle.
    [[nodiscard]] bool playing() const { return player && started && player->playing(); }
  };

  explicit MultiviewState(PlayerFactory factory, QObject *parent = nullptr);
  ~MultiviewState() override;

  void set(int position, MergedChannelPtr channel);
  void remove(int position);
  void setLayout(MultiLayout layout);
  // The narrow-screen path: the arrangement only, no tile changes.
  void setLayoutOnly(MultiLayout layout);
  void focusOn(int position);
  void applyAudio();
  [[nodiscard]] bool isBig(int position) const;

  // Around the full player: every tile paused, then resumed.
  void pauseAll();
  void resumeAll();
  // The page closes.
  void closeAll();

  [[nodiscard]] MultiLayout layout() const { return layout_; }
  [[nodiscard]] int focused() const { return focused_; }
  [[nodiscard]] const Tile &tile(int position) const { return tiles_.at(static_cast<std::size_t>(position)); }

 signals:
  void changed();

 private:
  Tile &at(int position) { return tiles_.at(static_cast<std::size_t>(position)); }
  void open(int position, MergedChannelPtr channel, bool low);
  void close(int position);
  void configure(Tile &tile);
  void play(Tile &tile);
  void nextLink(int position);

  PlayerFactory factory_;
  MultiLayout layout_ = MultiLayout::twoByOne;
  int focused_ = 0;
  std::array<Tile, kTileCount> tiles_;
};

}  // namespace solvane
