/*
 * Gives the TV-mode row a notifier class of its own and combines it with the device's answer into
 * one derived flag.
 */
#include "domain/settings/tv_mode.h"

#include "domain/roots/roots.h"

namespace solvane {

TvModeSetting::TvModeSetting() : BoolSetting(setting::kTvMode) {}

const NotifierProvider<TvModeSetting> tvModeProvider("tvModeProvider");

namespace {
// Constructed at program start to tie the row to tvModeProvider.
const SettingHolderRegistration kTvModeRow(setting::kTvMode, typedSettingHolder(tvModeProvider));
}  // namespace

const Provider<bool> isTvProvider("isTvProvider", [](Ref &ref) {
  if (ref.watch(deviceIsTvProvider)) return true;
  return ref.watch(tvModeProvider);
});

}  // namespace solvane
