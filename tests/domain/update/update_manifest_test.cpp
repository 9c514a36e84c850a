/*
 * Checks, without a server or controller, how a manifest becomes an offer, which release notes a
 * language gets and how the installer's file is named. Parsing has three outcomes: an exception
 * for a value of a rejected type, an empty optional when there is nothing to offer, or a filled
 * UpdateInfo. The tests walk tables of cases, so a new rule usually means a new row.
 */
#include "domain/update/update_manifest.h"
#include "features/update/build_codes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <climits>

namespace solvane {
namespace {

// The defaults describe a manifest that offers nothing, so such a row needs only its name and
// text. A null sha256 expects no checksum at all, and an empty versionName expects an empty name.
struct ManifestCase {
  const char *name;
  const char *manifest;
  bool fails = false;
  int code = 0;  // 0: no update
  const char *url = "";
  const char *sha256 = nullptr;
  const char *versionName = "";  // null: the code as text
};

TEST(ParseUpdateManifest, Table) {
  // The rows fix the precedence: windows.url beats apks.windows, windows.sha256 counts only beside
  // windows.url, and the sha256 map fills in when windows brings no usable checksum. Codes outside
  // the int range are clamped, so 1e300 becomes 2147483647, while -1e300 is simply older.
  const ManifestCase cases[] = {
      {"this build", R"({"versionCode":THIS,"apks":{"windows":"https://a/s.exe"}})"},
      {"older build", R"({"versionCode":3,"apks":{"windows":"https://a/s.exe"}})"},
      {"no code", R"({"versionName":"9.9","apks":{"windows":"https://a/s.exe"}})"},
      {"fraction dropped", R"({"versionCode":NEXT.9,"apks":{"windows":"https://a/s.exe"}})", false,
       test::kNextBuild, "https://a/s.exe", nullptr, nullptr},
      {"code as text", R"({"versionCode":"30","apks":{"windows":"https://a/s.exe"}})", true},
      {"apks and sha256", R"({"versionCode":NEWER,"versionName":"1.6.0","apks":{"windows":"https://a/s.exe"},
          "sha256":{"windows":"AB12"}})",
       false, test::kNewerBuild, "https://a/s.exe", "AB12", "1.6.0"},
      {"windows object wins",
       R"({"versionCode":NEWER,"versionName":"1.6","apks":{"windows":"https://a/s.exe"},
          "sha256":{"windows":"aa"},"windows":{"url":"https://b/w.exe","sha256":"bb"}})",
       false, test::kNewerBuild, "https://b/w.exe", "bb", "1.6"},
      {"windows url alone keeps sha256 map",
       R"({"versionCode":NEWER,"versionName":"1.6","sha256":{"windows":"aa"},
          "windows":{"url":"https://b/w.exe"}})",
       false, test::kNewerBuild, "https://b/w.exe", "aa", "1.6"},
      {"windows sha256 without url ignored",
       R"({"versionCode":NEWER,"versionName":"1.6","apks":{"windows":"https://a/s.exe"},
          "sha256":{"windows":"aa"},"windows":{"sha256":"bb"}})",
       false, test::kNewerBuild, "https://a/s.exe", "aa", "1.6"},
      {"checksum only", R"({"versionCode":NEWER,"sha256":{"windows":"aa"},"windows":{"sha256":"bb"}})"},
      {"other platforms only", R"({"versionCode":NEWER,"apks":{"universal":"https://a/u.apk"}})"},
      {"version name of any type", R"({"versionCode":NEWER,"versionName":1.5,"apks":{"windows":"u"}})", false,
       test::kNewerBuild, "u", nullptr, "1.5"},
      {"apks value not text", R"({"versionCode":NEWER,"apks":{"windows":5}})", true},
      {"sha256 not an object", R"({"versionCode":NEWER,"apks":{"windows":"u"},"sha256":"aa"})", true},
      {"windows url not text", R"({"versionCode":NEWER,"windows":{"url":["u"]}})", true},
      {"notes value not text", R"({"versionCode":NEWER,"apks":{"windows":"u"},"notes":{"en":1}})", true},
      {"huge code clamped", R"({"versionCode":1e300,"apks":{"windows":"u"}})", false, INT_MAX, "u", nullptr,
       "2147483647"},
      {"huge unsigned code clamped",
       R"({"versionCode":18446744073709551615,"versionName":"x","apks":{"windows":"u"}})", false, INT_MAX,
       "u", nullptr, "x"},
      {"huge negative code", R"({"versionCode":-1e300,"apks":{"windows":"u"}})"},
  };
  for (const ManifestCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The build words must be replaced before parsing, since they are not JSON; NEXT.9 turns into
    // a number with a fraction.
    const auto manifest = nlohmann::json::parse(test::withBuildCodes(c.manifest));
    // Tested before the code, because failing rows leave code at 0 and would otherwise pass for
    // "no update".
    if (c.fails) {
      EXPECT_THROW((void)parseUpdateManifest(manifest), UpdateManifestError);
      continue;
    }
    const std::optional<UpdateInfo> info = parseUpdateManifest(manifest);
    if (c.code == 0) {
      EXPECT_FALSE(info.has_value());
      continue;
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->versionCode, c.code);
    EXPECT_EQ(info->versionName, c.versionName ? QString::fromUtf8(c.versionName) : QString::number(c.code));
    EXPECT_EQ(info->url, QString::fromUtf8(c.url));
    // Comparing optionals keeps a missing checksum apart from an empty one. The text is expected
    // unchanged, so AB12 stays in upper case.
    EXPECT_EQ(info->sha256, c.sha256 ? std::optional<QString>(QString::fromUtf8(c.sha256)) : std::nullopt);
  }
}

TEST(UpdateInfo, NotesForFallsBackToHebrewThenEnglish) {
  // The asked language comes first, then he, then en: with en and he present, ru gets "H". Other
  // languages are no substitute, so notes in ar alone give en an empty text.
  const struct {
    QMap<QString, QString> notes;
    const char *language;
    const char *expected;
  } cases[] = {
      {{{"en", "E"}}, "ru", "E"},
      {{{"ar", "A"}}, "en", ""},
      {{{"en", "E"}, {"he", "H"}}, "ru", "H"},
      {{{"en", "E"}, {"ru", "R"}}, "ru", "R"},
      {{}, "he", ""},
  };
  for (const auto &c : cases) {
    UpdateInfo info;
    info.notes = c.notes;
    EXPECT_EQ(info.notesFor(QString::fromLatin1(c.language)), QString::fromUtf8(c.expected)) << c.language;
  }
}

TEST(InstallerFileName, KeepsOnlySafeCharacters) {
  // Only the first 64 characters survive, which makes a file name of 8 + 64 + 10 = 82 characters.
  const QString longName(100, QLatin1Char('a'));
  // Letters, digits, dots and the plus sign stay; slashes, backslashes, colons, spaces, line
  // breaks and the Hebrew letter go. "../../../etc/cron.d/x" keeps its six dots but no separator,
  // so it cannot leave its folder. From "/" nothing remains, and the build code takes its place.
  const struct {
    QString versionName;
    QString expected;
  } cases[] = {
      {QStringLiteral("1.6.0+28"), QStringLiteral("Solvane-1.6.0+28-Setup.exe")},
      {QStringLiteral("../../../etc/cron.d/x"), QStringLiteral("Solvane-......etccron.dx-Setup.exe")},
      {QStringLiteral("C:\\Windows\\System32\\evil"),
       QStringLiteral("Solvane-CWindowsSystem32evil-Setup.exe")},
      {QString::fromUtf8("1.6 beta\u05e9/\n"), QStringLiteral("Solvane-1.6beta-Setup.exe")},
      {QStringLiteral("/"), QStringLiteral("Solvane-31-Setup.exe")},
      {longName, QStringLiteral("Solvane-") + longName.left(64) + QStringLiteral("-Setup.exe")},
  };
  for (const auto &c : cases) {
    // The code 31 is passed for each row but shows only where the version name ends up empty.
    const QString name = installerFileName(c.versionName, 31);
    EXPECT_EQ(name, c.expected) << c.versionName.toStdString();
  }
}

}  // namespace
}  // namespace solvane
