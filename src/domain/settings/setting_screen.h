#pragma once

// Where a setting stands on the settings page and how its row looks: the
// `screen` column of the setting table (setting_table.h). A truth row shows
// a switch, an integer row a drop-down of its choices.

#include <array>
#include <initializer_list>

namespace solvane {

// The page's sections that hold setting rows, top to bottom.
enum class SettingSection { notShown, player, channelCheck, tvMode, contentFilter };

// How a drop-down names its choices.
enum class ChoiceLabels {
  number,    // the bare number
  minutes,   // "30 min"
  height,    // "720p+", 0 "Any quality"; left to right in every language
  loadTime,  // "Fast (up to 2.5 s)" and the like
};

// What a change does besides storing the value.
enum class SettingEffect {
  none,
  rescheduleScan,  // the background scan is scheduled again
  fullScreen,      // the window enters or leaves full screen
  pinToTurnOff,    // switching off needs the parental PIN
};

struct SettingChoices {
  std::array<int, 8> values{};
  int count = 0;
  ChoiceLabels labels = ChoiceLabels::number;
  // The stored value is offered too when it is none of the values.
  bool withCurrent = false;

  [[nodiscard]] constexpr SettingChoices offeringCurrent() const {
    SettingChoices c = *this;
    c.withCurrent = true;
    return c;
  }
};

[[nodiscard]] constexpr SettingChoices choices(ChoiceLabels labels, std::initializer_list<int> values) {
  SettingChoices c;
  c.labels = labels;
  for (int v : values) c.values.at(static_cast<std::size_t>(c.count++)) = v;
  return c;
}

struct SettingScreen {
  SettingSection section = SettingSection::notShown;
  int position = 0;                  // order within the section
  const char *tile = nullptr;        // the row's object name, without "Tile"
  const char *title = nullptr;       // text key; title + "Note" is the explanation when the texts have one
  SettingChoices choices;            // integer rows
  const char *shownWhile = nullptr;  // the key of a truth row that must be on
  SettingEffect effect = SettingEffect::none;
  const char *icon = nullptr;

  [[nodiscard]] constexpr SettingScreen withIcon(const char *name) const {
    SettingScreen s = *this;
    s.icon = name;
    return s;
  }

  [[nodiscard]] constexpr bool shown() const { return section != SettingSection::notShown; }
  [[nodiscard]] constexpr SettingScreen offering(SettingChoices c) const {
    SettingScreen s = *this;
    s.choices = c;
    return s;
  }
  [[nodiscard]] constexpr SettingScreen whileOn(const char *key) const {
    SettingScreen s = *this;
    s.shownWhile = key;
    return s;
  }
  [[nodiscard]] constexpr SettingScreen then(SettingEffect e) const {
    SettingScreen s = *this;
    s.effect = e;
    return s;
  }
};

[[nodiscard]] constexpr SettingScreen shown(SettingSection section, int position, const char *tile,
                                            const char *title) {
  SettingScreen s;
  s.section = section;
  s.position = position;
  s.tile = tile;
  s.title = title;
  return s;
}

}  // namespace solvane
