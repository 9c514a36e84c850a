#include "domain/settings/tv_mode.h"

#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"

namespace solvane {

TvModeSetting::TvModeSetting() : BoolSetting(QString::fromLatin1(prefkeys::kTvMode), false) {}

const NotifierProvider<TvModeSetting> tvModeProvider("tvModeProvider");

const Provider<bool> isTvProvider("isTvProvider", [](Ref &ref) {
  if (ref.watch(deviceIsTvProvider)) return true;
  return ref.watch(tvModeProvider);
});

}  // namespace solvane
