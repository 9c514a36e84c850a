/*
 * Keeps four tile slots, each holding a channel, the link in use and a player made by the factory.
 * Setting a tile closes the slot, makes and configures a player, then opens the first link; an
 * error while the tile is not playing moves it on to the next link. The layout decides which slots
 * may stay open and which one asks for the high bitrate. Volume follows the focused slot, so it is
 * applied again after a tile is set or the focus moves.
 */
#include "domain/multiview/multiview_state.h"

#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "media/mpv_names.h"

namespace solvane {

namespace n = mpvname;

namespace {
QString bitrateWord(bool low) { return low ? QStringLiteral("min") : QStringLiteral("max"); }
}  // namespace

int tilesShown(MultiLayout layout) { return layout == MultiLayout::twoByOne ? 2 : kTileCount; }

MultiviewState::MultiviewState(PlayerFactory factory, QObject *parent)
    : QObject(parent), factory_(std::move(factory)) {}

MultiviewState::~MultiviewState() { closeAll(); }

bool MultiviewState::isBig(int position) const {
  return position == 0 && layout_ == MultiLayout::onePlusThree;
}

void MultiviewState::set(int position, MergedChannelPtr channel) {
  // An empty link list is refused here because play() indexes the list without a check of its own.
  if (position < 0 || position >= kTileCount || !channel || channel->links.empty()) return;
  open(position, std::move(channel), !isBig(position));
  applyAudio();
  emit changed();
}

void MultiviewState::remove(int position) {
  if (position < 0 || position >= kTileCount) return;
  close(position);
  emit changed();
}

void MultiviewState::applyAudio() {
  for (int i = 0; i < kTileCount; ++i) {
    if (auto &t = at(i); t.player) t.player->setVolume(i == focused_ ? 100 : 0);
  }
}

void MultiviewState::focusOn(int position) {
  if (position < 0 || position >= kTileCount) return;
  focused_ = position;
  emit changed();
  applyAudio();
}

void MultiviewState::setLayout(MultiLayout layout) {
  layout_ = layout;
  for (int i = 0; i < kTileCount; ++i) {
    auto &t = at(i);
    const bool low = !isBig(i);
    // With a player open only slot 0 can differ here: going from onePlusThree to twoByTwo turns it
    // from high to low, so it alone reopens; twoByOne to twoByTwo reopens nothing.
    const bool moved = t.lowBitrate != low;
    t.lowBitrate = low;
    if (!t.player || !moved || i >= tilesShown(layout)) continue;
    t.player->setStringProperty(QString::fromLatin1(n::kHlsBitrate), bitrateWord(low));
    // The variant is chosen when a stream opens; the running one keeps its
    // own, so the link opens again to take the new choice.
    play(t);
  }
  for (int i = tilesShown(layout); i < kTileCount; ++i) close(i);
  emit changed();
}

void MultiviewState::setLayoutOnly(MultiLayout layout) {
  layout_ = layout;
  emit changed();
}

void MultiviewState::pauseAll() {
  for (auto &t : tiles_) {
    if (t.player) t.player->pause();
  }
}

void MultiviewState::resumeAll() {
  for (auto &t : tiles_) {
    if (t.player) t.player->play();
  }
}

void MultiviewState::closeAll() {
  for (int i = 0; i < kTileCount; ++i) close(i);
}

void MultiviewState::open(int position, MergedChannelPtr channel, bool low) {
  // Disconnects the old player before the slot is reused, so its later signals cannot advance the
  // new channel's links.
  close(position);
  auto &t = at(position);
  t.channel = std::move(channel);
  t.linkIndex = 0;
  t.lowBitrate = low;
  PlayerOptions options;
  options.bufferBytes = kTileBufferBytes;
  t.player = factory_(options);
  // A factory that returns null leaves the slot empty, without a channel that has nothing to play
  // it.
  if (!t.player) {
    t.channel = nullptr;
    return;
  }
  // The back buffer has the same cap as the forward one set at creation.
  t.player->setStringProperty(QString::fromLatin1(n::kDemuxerMaxBackBytes),
                              QString::number(kTileBufferBytes));
  configure(t);
  auto *p = t.player.get();
  t.subs.push_back(connect(p, &MediaPlayer::errorOccurred, this, [this, position] { nextLink(position); }));
  t.subs.push_back(connect(p, &MediaPlayer::videoParamsChanged, this, [this, position](VideoParams v) {
    if (v.width > 0) at(position).started = true;
  }));
  t.subs.push_back(connect(p, &MediaPlayer::audioParamsChanged, this, [this, position](AudioParams a) {
    if (a.sampleRate > 0) at(position).started = true;
  }));
  play(t);
}

void MultiviewState::close(int position) {
  auto &t = at(position);
  for (const auto &c : t.subs) disconnect(c);
  t.subs.clear();
  // The real player hands its teardown to a background thread.
  t.player.reset();
  t.channel = nullptr;
  t.linkIndex = 0;
  t.started = false;
}

void MultiviewState::configure(Tile &t) {
  // A property the engine refuses is not reported.
  auto &p = *t.player;
  p.setStringProperty(QString::fromLatin1(n::kUserAgent), QString::fromLatin1(kHttpUserAgent));
  p.setStringProperty(QString::fromLatin1(n::kNetworkTimeout), QString::fromLatin1(kTileNetworkTimeout));
  p.setStringProperty(QString::fromLatin1(n::kHlsBitrate), bitrateWord(t.lowBitrate));
}

void MultiviewState::play(Tile &t) {
  // Cleared before each open, so errors of the new stream count as failures until a picture or
  // sound arrives again.
  t.started = false;
  const Channel &row = *t.channel->links[static_cast<std::size_t>(t.linkIndex)].channel;
  RequestHeaders headers;
  for (const auto &h : httpHeaders(row)) headers.append(h);
  t.player->open(row.url().toString(), headers);
}

void MultiviewState::nextLink(int position) {
  auto &t = at(position);
  // An error during playback is ignored; playing() needs a picture or sound first, so a link that
  // fails while opening does advance. With three links the index goes 0, 1, 2 and stays at 2.
  if (!t.channel || t.playing()) return;
  if (t.linkIndex + 1 >= static_cast<int>(t.channel->links.size())) return;  // the last link stays open
  ++t.linkIndex;
  play(t);
}

}  // namespace solvane
