/*
 * Checks that an L10n built on a provider scope follows the locale setting in its language,
 * direction and texts, and signals the change once.
 */
#include "app/l10n_bridge.h"

#include "app/state/language.h"
#include "app/state/preference_store.h"
#include "app/state/roots.h"
#include "features/settings/state/settings.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(L10nBridge, FollowsTheLocaleSetting) {
  test::TempDir dir;
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.file(QStringLiteral("p.json")))),
      deviceLanguagesProvider.overrideWithValue(
          std::make_shared<const QStringList>(QStringList{QStringLiteral("en-GB")})),
  });
  L10n l10n(&scope);
  // No locale is stored yet and the device offers en-GB; the language is reported without its
  // region.
  EXPECT_EQ(l10n.language(), QStringLiteral("en"));
  EXPECT_FALSE(l10n.rtl());
  EXPECT_EQ(l10n.channelCount(3), QStringLiteral("3 channels"));

  QSignalSpy changed(&l10n, &L10n::languageChanged);
  scope.notifier(localeProvider).set(QStringLiteral("he")).waitForFinished();
  // Gives queued notifications a turn before the signals are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(l10n.language(), QStringLiteral("he"));
  EXPECT_TRUE(l10n.rtl());
  // A count of 1 takes the singular form, which spells the number as a word.
  EXPECT_EQ(l10n.format(QStringLiteral("linkCount"), {{QStringLiteral("count"), 1}}),
            QString::fromUtf16(u"קישור אחד"));
}

}  // namespace
}  // namespace solvane
