/*
 * Answers questions about the setting table by scanning it from the start: a row by key, a value
 * held to its range, a section's rows and a value's type.
 */
#include "domain/settings/setting_table.h"

#include <QStringList>

#include <algorithm>
#include <variant>

namespace solvane {

const SettingDef *findSetting(std::string_view key) {
  for (const SettingDef *def : kSettingTable) {
    if (key == def->key) return def;
  }
  return nullptr;
}

qint64 clampSetting(const SettingDef &def, qint64 value) {
  return def.range ? std::clamp(value, def.range->min, def.range->max) : value;
}

std::vector<const SettingDef *> settingsShownIn(SettingSection section) {
  std::vector<const SettingDef *> out;
  for (const SettingDef *def : kSettingTable) {
    if (def->screen.section == section) out.push_back(def);
  }
  // Table order differs from page order: scanWifiOnly stands second among the channelCheck rows
  // but has position 5. Shown rows never tie, as a static_assert keeps positions unique within a
  // section.
  std::sort(out.begin(), out.end(),
            [](const SettingDef *a, const SettingDef *b) { return a->screen.position < b->screen.position; });
  return out;
}

bool isOfKind(const SettingDef &def, const PreferenceValue &value) {
  switch (def.kind) {
    case SettingKind::truth: return std::holds_alternative<bool>(value);
    case SettingKind::integer:
    case SettingKind::time: return std::holds_alternative<qint64>(value);
    case SettingKind::text: return std::holds_alternative<QString>(value);
    case SettingKind::texts: return std::holds_alternative<QStringList>(value);
  }
  return false;
}

}  // namespace solvane
