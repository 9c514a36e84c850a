#pragma once

// Live captions: the state machine that turns the speech of the channel on
// screen into caption lines. The player passes every link it opens to
// `follow` and calls `stop` when it closes; the caption sheet switches
// captions on and off and picks the model and the language.
//
// Starts may overlap each other and stops: every start and stop bumps the
// generation, and a start that has been overtaken ends quietly at its next
// check; stale progress, captions and timers do nothing.
//
// One install per model: a restart on the same model (a new link, a new
// language) leaves a running download alone and joins it; only `stop`, a
// switch to the other model and the controller's end cancel it.

#include "data/channels/channel_merge.h"
#include "domain/captions/caption_services.h"
#include "domain/captions/caption_state.h"
#include "domain/player/channel_playback.h"
#include "domain/providers/provider.h"

#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane {

inline constexpr auto kCaptionClearAfter = std::chrono::seconds(7);
inline constexpr auto kCaptionSilentAfter = std::chrono::seconds(15);

class CaptionController : public Notifier<CaptionState> {
 public:
  CaptionController() = default;
  ~CaptionController() override;

  // "he", "en", "ar" or "ru" from the preference; "en" otherwise.
  [[nodiscard]] QString language();
  [[nodiscard]] SpeechModel model();

  QCoro::Task<void> follow(StreamLink link);
  QCoro::Task<void> start(StreamLink link);
  QCoro::Task<void> stop();
  QCoro::Task<void> setModel(SpeechModel model);
  QCoro::Task<void> setLanguage(QString code);
  // Stops captions, then removes every model file.
  QCoro::Task<void> deleteModels();

  // The link captions follow (none after stop), and the one the player shows.
  [[nodiscard]] const std::optional<StreamLink> &link() const { return link_; }
  [[nodiscard]] const std::optional<StreamLink> &playerLink() const { return playerLink_; }
  void setPlayerLink(std::optional<StreamLink> link) { playerLink_ = std::move(link); }

  void show(const QString &text, int generation);

 protected:
  CaptionState build() override;

 private:
  CaptionServices &services();
  [[nodiscard]] const CaptionState &current() const { return *state(); }
  void heardSamples(int generation);
  // Releases tap, worker, connections and timers; cancels the download
  // unless it is of `keep`.
  QCoro::Task<void> teardown(std::optional<SpeechModel> keep);
  void teardownNow();

  std::shared_ptr<CaptionServices> services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int generation_ = 0;
  std::optional<StreamLink> link_;
  std::optional<StreamLink> playerLink_;
  std::shared_ptr<SpeechWorkerHandle> worker_;
  std::unique_ptr<AudioTapHandle> tap_;
  QMetaObject::Connection feedConnection_;
  QMetaObject::Connection captionConnection_;
  QMetaObject::Connection listenConnection_;
  std::optional<SpeechModel> downloading_;
  CaptionClock::Token clearTimer_;
  CaptionClock::Token silenceTimer_;
};

// The program's services by default; tests override it.
extern const Provider<std::shared_ptr<CaptionServices>> captionServicesProvider;
extern const NotifierProvider<CaptionController> captionControllerProvider;

// The player's side: follow and stop through the scope's controller.
class ScopeCaptionFollower : public CaptionFollower {
 public:
  explicit ScopeCaptionFollower(ProviderScope &scope) : scope_(scope) {}
  void follow(const StreamLink &link) override;
  void stop() override;

 private:
  ProviderScope &scope_;
};

}  // namespace solvane
