// Every row of the setting table through the typed settings, the range and
// the backup, over real preference and database files in a temporary folder.
#include "domain/settings/setting_table.h"

#include "data/db/app_database.h"
#include "domain/backup/backup.h"
#include "domain/roots/preference_store.h"
#include "domain/settings/settings.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

// Calls `f` with every row, typed by its kind.
template <class F>
void forEachSetting(F &&f) {
// Uses only the name column of a row and drops the rest. The rows have different types, one per
// kind, so the callable has to be generic.
#define SOLVANE_VISIT_SETTING(name, ...) f(setting::k##name);
  SOLVANE_SETTINGS(SOLVANE_VISIT_SETTING)
#undef SOLVANE_VISIT_SETTING
}

template <SettingKind K>
SettingValue<K> declaredDefault(const TypedSettingDef<K> &def) {
  if constexpr (K == SettingKind::truth) {
    return def.defaultValue != 0;
  } else if constexpr (K == SettingKind::integer) {
    return static_cast<int>(def.defaultValue);
  } else {
    // For the time, text and list kinds the default is an empty value, and defaultValue is not
    // looked at.
    return {};
  }
}

// A value of the row's kind other than its default, one a backup keeps.
template <SettingKind K>
SettingValue<K> anotherValue(const TypedSettingDef<K> &def) {
  if constexpr (K == SettingKind::truth) {
    return def.defaultValue == 0;
  } else if constexpr (K == SettingKind::integer) {
    // With a range of 1 to 10, a default of 5 gives 10 and a default of 10 gives 1. The value has
    // to stay inside the range, or it would be held to it on the way in and no longer compare
    // equal.
    const auto d = static_cast<int>(def.defaultValue);
    if (!def.range) return d + 1;
    return static_cast<int>(d == def.range->max ? def.range->min : def.range->max);
  } else if constexpr (K == SettingKind::time) {
    // Too large for 32 bits and not a round thousand, so a narrowed or rounded value would show.
    return qint64{1'767'225'600'123};
  } else if constexpr (K == SettingKind::text) {
    return QStringLiteral("x");
  } else {
    return QStringList{QStringLiteral("https://127.0.0.1/g.xml")};
  }
}

Json toJson(const PreferenceValue &v) {
  if (const bool *b = std::get_if<bool>(&v)) return *b;
  if (const qint64 *i = std::get_if<qint64>(&v)) return static_cast<std::int64_t>(*i);
  if (const QString *s = std::get_if<QString>(&v)) return s->toStdString();
  Json list = Json::array();
  // The list is what remains after the three checks above; std::get would throw if the variant
  // held anything else.
  for (const QString &s : std::get<QStringList>(v)) list.push_back(s.toStdString());
  return list;
}

template <SettingKind K>
Json jsonOf(const TypedSettingDef<K> &def, SettingValue<K> value) {
  // The change holds an optional value, which is read without a check, so callers must pass a
  // value that is stored and not one that means absence.
  return toJson(*settingChange(def, std::move(value)).second);
}

// A value of each JSON type, and whether a row of `kind` may hold it.
const Json kEachJsonType[] = {
    true, 7, 1.5, "x", Json::array({"x"}), Json::array({1}), nullptr, Json::object(),
};

// Meant for the samples above only: the list kind accepts exactly ["x"], which keeps [1] out
// although it is an array too. The sample 1.5 is a number but not an integer, so no kind takes it.
bool holds(SettingKind kind, const Json &v) {
  switch (kind) {
    case SettingKind::truth: return v.is_boolean();
    case SettingKind::integer:
    case SettingKind::time: return v.is_number_integer();
    case SettingKind::text: return v.is_string();
    case SettingKind::texts: return v == Json::array({"x"});
  }
  return false;
}

class SettingTable : public ::testing::Test {
 protected:
  std::shared_ptr<PreferenceStore> reopen() {
    // The file is read again only after pending writes have ended, or the new store could miss
    // them. The new store replaces store_, so later steps of a test work on what was really on
    // disk.
    store_->waitForWrites();
    store_ = PreferenceStore::load(store_->filePath());
    return store_;
  }
  // Every row set to anotherValue, in one write.
  void setEveryRow(PreferenceStore &prefs) {
    std::vector<PreferenceChange> changes;
    // settingChange turns rows of different kinds into one common type, which lets them share a
    // vector and a single update.
    forEachSetting([&](const auto &def) { changes.push_back(settingChange(def, anotherValue(def))); });
    test::awaitBlocking(prefs.update(changes));
  }
  std::optional<RestoreResult> restore(AppDatabase &db, PreferenceStore &prefs, const Json &settings) {
    // Wraps the settings in the envelope of a backup file, so tests need to supply only the part
    // they vary.
    const Json file{{"format", "tovin-backup"}, {"version", 1}, {"settings", settings}};
    return test::await(restoreBackup(QString::fromStdString(file.dump()), db, prefs));
  }

  test::TempDir dir_;
  // Declared after dir_ because its initializer uses dir_.
  std::shared_ptr<PreferenceStore> store_ =
      PreferenceStore::load(dir_.file(QStringLiteral("preferences.json")));
};

TEST_F(SettingTable, EveryRowIsFoundByItsKeyAndNoOther) {
  for (const SettingDef *def : kSettingTable) {
    // Compares addresses, so the lookup must return the table's own row and not an equal copy.
    EXPECT_EQ(findSetting(def->key), def) << def->key;
    const std::string key(def->key);
    // A key short of its last letter or with one too many must not match, which rules out a search
    // by prefix.
    EXPECT_EQ(findSetting(key.substr(0, key.size() - 1)), nullptr) << def->key;
    EXPECT_EQ(findSetting(key + "x"), nullptr) << def->key;
  }
  EXPECT_EQ(findSetting(""), nullptr);
}

TEST_F(SettingTable, EveryDefaultRoundTripsAndAnotherKindReadsAsTheDefault) {
  forEachSetting([&](const auto &def) {
    SCOPED_TRACE(def.key);
    const auto declared = declaredDefault(def);
    EXPECT_EQ(readSetting(*store_, def), declared) << "absent";

    test::awaitBlocking(store_->update({settingChange(def, declared)}));
    EXPECT_EQ(readSetting(*reopen(), def), declared) << "written and read back";
    // A default may be stored as a value or as no entry at all. Only time and text rows may take
    // the second way.
    if (const auto stored = store_->value(def.name())) {
      EXPECT_TRUE(isOfKind(def, *stored)) << "stored with its own kind";
    } else {
      EXPECT_FALSE(def.kind == SettingKind::truth || def.kind == SettingKind::integer ||
                   def.kind == SettingKind::texts)
          << "a default that is a value is stored";
    }

    test::awaitBlocking(store_->update({settingChange(def, anotherValue(def))}));
    EXPECT_EQ(readSetting(*reopen(), def), anotherValue(def));

    for (const PreferenceValue &wrong :
         {PreferenceValue(true), PreferenceValue(qint64{7}), PreferenceValue(QStringLiteral("x")),
          PreferenceValue(QStringList{})}) {
      if (isOfKind(def, wrong)) continue;
      // setValue goes around settingChange and its typed argument, which is how a value of the
      // wrong kind gets into the file. For an integer row these are true, "x" and an empty list.
      test::awaitBlocking(store_->setValue(def.name(), wrong));
      EXPECT_EQ(readSetting(*reopen(), def), declared) << "stored as " << toJson(wrong).dump();
    }
  });
}

TEST_F(SettingTable, IntegersOutsideTheirRangeAreHeldToIt) {
  const auto db = std::make_shared<AppDatabase>(dir_.file(QStringLiteral("tovin.sqlite")));
  const auto check = [&](const TypedSettingDef<SettingKind::integer> &def) {
    SCOPED_TRACE(def.key);
    const qint64 min = def.range->min;
    const qint64 max = def.range->max;
    // Just outside each end and at the 64-bit extremes. With a range of 1 to 10, 0 is held to 1
    // and 11 to 10.
    for (const auto &[value, held] : {std::pair{min - 1, min}, std::pair{max + 1, max},
                                      std::pair{std::numeric_limits<qint64>::min(), min},
                                      std::pair{std::numeric_limits<qint64>::max(), max}}) {
      const bool fitsInt =
          value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
      // An old file's value; one that does not fit the setting reads as the default.
      test::awaitBlocking(store_->setInt(def.name(), value));
      EXPECT_EQ(readSetting(*reopen(), def), fitsInt ? held : def.defaultValue) << value;
      // settingChange takes an int here, so a wider value cannot be passed without being changed
      // by the cast.
      if (fitsInt) {
        EXPECT_EQ(settingChange(def, static_cast<int>(value)).second, PreferenceValue(held)) << value;
      }
      if (def.carried()) {
        ASSERT_TRUE(restore(*db, *store_, {{def.key, value}})) << value;
        // Restoring differs from reading: a value too wide for int is held to the nearer end of
        // the range and does not fall back to the default.
        EXPECT_EQ(store_->getInt(def.name()), held) << value << " from a backup";
      }
    }
  };
  forEachSetting([&]<SettingKind K>(const TypedSettingDef<K> &def) {
    // Decided at compile time, since check takes integer rows only and the call would not compile
    // for the other kinds. Rows without a range are skipped because check reads it
    // unconditionally.
    if constexpr (K == SettingKind::integer) {
      if (def.range) check(def);
    }
  });
}

TEST_F(SettingTable, TheBackupCarriesExactlyTheRowsMarkedSo) {
  auto db = std::make_shared<AppDatabase>(dir_.file(QStringLiteral("tovin.sqlite")));
  // Values other than the defaults, so that a row missing from the backup cannot pass unnoticed.
  setEveryRow(*store_);
  const Json written = Json::parse(test::await(buildBackup(*db, *store_)).toStdString())["settings"];
  Json carried = Json::object();
  Json everyRow = Json::object();
  forEachSetting([&](const auto &def) {
    const Json value = jsonOf(def, anotherValue(def));
    if (def.carried()) carried[def.key] = value;
    everyRow[def.key] = value;
  });
  // ordered_json compares members in sequence, so the same rows in another order would fail.
  EXPECT_EQ(written, carried) << "the carried rows, in the table's order";

  // A file naming every row and a key that is no setting restores the carried rows only.
  everyRow["notASetting"] = true;
  // A fresh folder is needed because the first store already holds these values, and a restore
  // into it would prove nothing.
  test::TempDir other;
  const auto otherDb = std::make_shared<AppDatabase>(other.file(QStringLiteral("tovin.sqlite")));
  const auto otherPrefs = PreferenceStore::load(other.file(QStringLiteral("preferences.json")));
  ASSERT_TRUE(restore(*otherDb, *otherPrefs, everyRow));
  otherPrefs->waitForWrites();
  const auto restored = PreferenceStore::load(otherPrefs->filePath());
  forEachSetting([&](const auto &def) {
    if (def.carried()) {
      EXPECT_EQ(readSetting(*restored, def), anotherValue(def)) << def.key;
    } else {
      // Asks for the key itself, as reading the setting would give its default whether or not
      // something was stored.
      EXPECT_FALSE(restored->contains(def.name())) << def.key << " is not carried";
    }
  });
  EXPECT_FALSE(restored->contains(QStringLiteral("notASetting")));
}

TEST_F(SettingTable, ABackupValueOfAnotherKindIsNotRestored) {
  const auto db = std::make_shared<AppDatabase>(dir_.file(QStringLiteral("tovin.sqlite")));
  setEveryRow(*store_);
  for (const Json &value : kEachJsonType) {
    SCOPED_TRACE(value.dump());
    Json settings = Json::object();
    for (const SettingDef *def : kSettingTable) {
      // Leaves the rows for which this value would be wrong. For true these are the carried rows
      // that are not of the truth kind; for null, all carried rows.
      if (!def->carried() || holds(def->kind, value)) continue;
      settings[def->key] = value;
      const Json file{{"format", "tovin-backup"}, {"settings", {{def->key, value}}}};
      // Tested one row at a time on the reader alone, so a failure names the row. The restore
      // below then takes the same rows together.
      EXPECT_TRUE(readBackup(file.dump()).settings.empty()) << def->key;
    }
    // Skipped, not refused: the restore goes through and the stored values stay.
    ASSERT_TRUE(restore(*db, *store_, settings));
    // The rows were set to other values than their defaults at the start, so both a wrongly
    // restored value and a fall back to the default would show here.
    forEachSetting(
        [&](const auto &def) { EXPECT_EQ(readSetting(*reopen(), def), anotherValue(def)) << def.key; });
  }
}

}  // namespace
}  // namespace solvane
