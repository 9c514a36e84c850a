/*
 * Defines the stored TV-mode switch, off by default, and combines it with the device check.
 */
#include "app/state/tv_mode.h"

#include "app/state/roots.h"
#include "features/settings/state/preference_keys.h"

namespace solvane {

TvModeSetting::TvModeSetting() : BoolSetting(QString::fromLatin1(prefkeys::kTvMode), false) {}

const NotifierProvider<TvModeSetting> tvModeProvider("tvModeProvider");

const Provider<bool> isTvProvider("isTvProvider", [](Ref &ref) {
  // On a TV device the switch has no say.
  if (ref.watch(deviceIsTvProvider)) return true;
  return ref.watch(tvModeProvider);
});

}  // namespace solvane
