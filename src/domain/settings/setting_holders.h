#pragma once

// Who holds each row of the setting table in a scope: the providers whose
// state is built from the row's key. A row without a class of its own is
// held by a typed setting made for it from the table; a class that holds
// rows (the language, the parental lock, the guide addresses) registers
// itself beside its provider. The settings page reads and sets its rows
// through their holders, and a restore rebuilds every holder of a carried
// row, so neither keeps a list of settings.

#include "domain/providers/provider.h"
#include "domain/settings/setting_table.h"

#include <QFuture>
#include <QVariant>

#include <functional>
#include <vector>

namespace solvane {

struct SettingHolder {
  const ProviderBase *provider = nullptr;
  // The holder's state as far as the row shows in it.
  std::function<QVariant(ProviderScope &)> read;
  // Stores a value of the row's kind; null when the row is not set through it.
  std::function<QFuture<void>(ProviderScope &, const QVariant &)> set;
  // `f` on every new state of the holder.
  std::function<Subscription(ProviderScope &, std::function<void()>)> listen;
};

// At static initialisation, beside the holder's provider.
class SettingHolderRegistration {
 public:
  SettingHolderRegistration(const SettingDef &def, SettingHolder holder);
};

// The holders of `def`: those registered, else the row's own typed setting.
[[nodiscard]] std::vector<SettingHolder> settingHolders(const SettingDef &def);

// The holder that sets `def` (the first one with a setter).
[[nodiscard]] SettingHolder settingHolder(const SettingDef &def);

// Every holder of a carried row that `scope` has built is built again from
// the store, as after a restore.
void refreshCarriedSettings(ProviderScope &scope);

}  // namespace solvane
