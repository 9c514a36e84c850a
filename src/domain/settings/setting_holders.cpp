/*
 * Finds the providers that hold a setting row. Registrations made at static initialisation come
 * first, and a row without any falls back to its typed setting. Both lookup and refresh go through
 * settingHolders().
 */
#include "domain/settings/setting_holders.h"

#include <utility>

namespace solvane {

// The typed setting made for the row from the table (settings.cpp).
SettingHolder rowSettingHolder(const SettingDef &def);

namespace {

std::vector<std::pair<const SettingDef *, SettingHolder>> &registered() {
  // A local static exists from its first use, whatever order the files' static objects are
  // initialised in.
  static std::vector<std::pair<const SettingDef *, SettingHolder>> holders;
  return holders;
}

}  // namespace

SettingHolderRegistration::SettingHolderRegistration(const SettingDef &def, SettingHolder holder) {
  registered().emplace_back(&def, std::move(holder));
}

std::vector<SettingHolder> settingHolders(const SettingDef &def) {
  std::vector<SettingHolder> out;
  for (const auto &[d, holder] : registered()) {
    // Compares addresses, so callers must pass the table's own row, not a copy.
    if (d == &def) out.push_back(holder);
  }
  if (out.empty()) out.push_back(rowSettingHolder(def));
  return out;
}

SettingHolder settingHolder(const SettingDef &def) {
  for (SettingHolder &holder : settingHolders(def)) {
    if (holder.set) return holder;
  }
  return {};
}

void refreshCarriedSettings(ProviderScope &scope) {
  for (const SettingDef *def : kSettingTable) {
    if (!def->carried()) continue;
    for (const SettingHolder &holder : settingHolders(*def)) scope.invalidate(*holder.provider);
  }
}

}  // namespace solvane
