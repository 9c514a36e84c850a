/*
 * Three facts, whether the controls show, whether the zap list is open and the banner's channel
 * name, are kept here and published as one value. Page calls and two one-shot timers change them,
 * and publish() emits only when the combined value differs from the last one. A banner name can be
 * held while the controls cover it. After end() both timers are cancelled, and showControls(),
 * scheduleHide() and openZap() return at once.
 */
#include "domain/player/player_overlays.h"

namespace solvane {

PlayerOverlayRules::PlayerOverlayRules(TimerFactory &timers, Hooks hooks, QObject *parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      hideTimer_(timers.oneShot()),
      bannerTimer_(timers.oneShot()) {}

void PlayerOverlayRules::publish() {
  const OverlayState next{controlsVisible_, zapOpen_, bannerShown()};
  if (next == state_) return;
  state_ = next;
  emit stateChanged(state_);
}

void PlayerOverlayRules::showControls() {
  // The open zap list keeps the controls hidden: their hide would take the
  // focus off its rows.
  if (ended_ || zapOpen_) return;
  controlsVisible_ = true;
  scheduleHide();
  publish();
}

void PlayerOverlayRules::scheduleHide() {
  if (ended_) return;
  hideTimer_->cancel();
  hideTimer_->arm(kControlsHideTime, [this] {
    // Asked when the time is up, not when the timer is armed, because the session may stop in
    // between.
    if (hooks_.active()) hideControls();
  });
}

void PlayerOverlayRules::hideControls() {
  hideTimer_->cancel();
  controlsVisible_ = false;
  hooks_.focusPage();
  publish();
}

void PlayerOverlayRules::toggleControls() {
  if (controlsVisible_) {
    hideTimer_->cancel();
    controlsVisible_ = false;
    publish();
  } else {
    showControls();
  }
}

void PlayerOverlayRules::sheetOpened() { hideTimer_->cancel(); }

void PlayerOverlayRules::sheetClosed() {
  if (hooks_.active()) scheduleHide();
}

void PlayerOverlayRules::openZap() {
  if (ended_) return;
  hideTimer_->cancel();
  zapOpen_ = true;
  controlsVisible_ = false;
  // Without this, a banner still within its 4 s would surface when the list closes.
  bannerName_.reset();
  publish();
}

void PlayerOverlayRules::closeZap() {
  zapOpen_ = false;
  hooks_.focusPage();
  publish();
}

void PlayerOverlayRules::showBanner(const QString &name) {
  bannerTimer_->cancel();
  bannerName_ = name;
  bannerTimer_->arm(kBannerTime, [this] {
    if (!hooks_.active()) return;
    bannerName_.reset();
    publish();
  });
  if (controlsVisible_) scheduleHide();
  publish();
}

void PlayerOverlayRules::end() {
  ended_ = true;
  hideTimer_->cancel();
  bannerTimer_->cancel();
}

}  // namespace solvane
