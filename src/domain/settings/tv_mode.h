#pragma once

// TV mode: whether the interface behaves as on a television. True when the
// device says it is one (never on this desktop build) or when the user
// switched on the TV-mode setting.

#include "domain/providers/provider.h"
#include "domain/settings/settings.h"

namespace solvane {

// The TV-mode setting.
class TvModeSetting : public BoolSetting {
 public:
  TvModeSetting();
};

extern const NotifierProvider<TvModeSetting> tvModeProvider;
// deviceIsTvProvider, else the TV-mode setting (watched only while the device
// is not a TV).
extern const Provider<bool> isTvProvider;

}  // namespace solvane
