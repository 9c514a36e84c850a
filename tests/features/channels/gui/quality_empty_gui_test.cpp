// The channels tab when the quality filter hid every channel: the empty view
// says why the list is empty and where the filter is switched off.

#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include "domain/channels/channel_test_data.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Every visible text under `item`, in tree order.
void visibleTexts(QQuickItem *item, QStringList &out) {
  for (QQuickItem *child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (child->inherits("QQuickText")) out << child->property("text").toString();
    visibleTexts(child, out);
  }
}

struct Case {
  const char *locale;
  const char *title;
  const char *hintPart;
};

// One window, the language switched while it is shown.
TEST(QualityEmptyGui, SaysWhyTheListIsEmptyAndWhereTheFilterIsSwitchedOff) {
  QTemporaryDir dir;
  // Channels merged, none left after the filter.
  const auto merged = AsyncValue<MergedChannelList>::data(
      testdata::channelsOf({{.name = QStringLiteral("One")}, {.name = QStringLiteral("Two")}}));
  ProviderScope scope(std::vector<Override>{
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
      mergedChannelsProvider.overrideWithValue(merged),
      channelsProvider.overrideWithValue(AsyncValue<MergedChannelList>::data(MergedChannelList{})),
  });
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
  scope.flush();

  QQuickView view;
  test::showApp(view, {1280, 800});
  ASSERT_TRUE(test::waitUntil([&] { return view.isExposed(); }));
  QObject *shell = test::shellController(view);
  ASSERT_NE(shell, nullptr);
  QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 1));

  QQuickItem *message = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // The channels tab's; the home tab shows one of its own.
    message = nullptr;
    for (QQuickItem *m :
         view.rootObject()->findChildren<QQuickItem *>(QStringLiteral("qualityEmptyMessage"))) {
      if (m->isVisible()) message = m;
    }
    return message && message->width() > 0;
  }));
  // Neither channel was checked yet: the view offers the check.
  for (const Case &c : {Case{"en", "2 channels waiting to be checked", "You can start one now."},
                        Case{"he", "2 ערוצים מחכים לבדיקה", "אפשר להתחיל אותה עכשיו"}}) {
    (void)scope.notifier(localeProvider).set(QString::fromLatin1(c.locale));
    scope.flush();
    QStringList texts;
    const auto shown = [&] {
      texts.clear();
      visibleTexts(message, texts);
      return texts.size() >= 2 && texts[0] == QString::fromUtf8(c.title) &&
             texts[1].contains(QString::fromUtf8(c.hintPart));
    };
    EXPECT_TRUE(test::waitUntil(shown)) << c.locale << ": " << qPrintable(texts.join(" | "));
  }
  EXPECT_EQ(view.rootObject()->findChild<QQuickItem *>(QStringLiteral("channelsFailed"))->isVisible(), false);
  ProviderScope::setRoot(nullptr);
}

}  // namespace
}  // namespace solvane
