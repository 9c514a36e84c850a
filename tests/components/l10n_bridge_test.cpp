/*
 * Checks that texts and text direction follow the locale setting, both in an L10n object made by
 * hand and in the QML singleton. A change goes from the locale notifier through the scope to L10n,
 * whose signal makes QML bindings read again. The singleton finds its scope through the root
 * pointer, so that pointer must be set before an engine loads the QML.
 */
#include "components/l10n_bridge.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/settings/settings.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace solvane {
namespace {

TEST(L10nBridge, FollowsTheLocaleSetting) {
  test::TempDir dir;
  // No locale has been saved, so the device language decides: "en-GB" comes out as "en".
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.file(QStringLiteral("p.json")))),
      deviceLanguagesProvider.overrideWithValue(
          std::make_shared<const QStringList>(QStringList{QStringLiteral("en-GB")})),
  });
  L10n l10n(&scope);
  EXPECT_EQ(l10n.language(), QStringLiteral("en"));
  EXPECT_FALSE(l10n.rtl());
  EXPECT_EQ(l10n.tr()->channelCount(3), QStringLiteral("3 channels"));

  // A binding that reads a text through `tr` follows a language change by itself.
  QQmlEngine engine;
  // The name must be in the root context before the component is created, as its binding looks up
  // "texts" then. The engine is declared after l10n and so is destroyed before the object it
  // refers to.
  engine.rootContext()->setContextProperty(QStringLiteral("texts"), &l10n);
  QQmlComponent component(&engine);
  component.setData("import QtQml\nQtObject { property string home: texts.tr.text(\"navHome\") }", {});
  std::unique_ptr<QObject> bound(component.create());
  ASSERT_TRUE(bound) << component.errorString().toStdString();
  EXPECT_EQ(bound->property("home").toString(), QStringLiteral("Home"));

  QSignalSpy changed(&l10n, &L10n::languageChanged);
  test::awaitBlocking(scope.notifier(localeProvider).set(QStringLiteral("he")));
  // Running the event loop before counting lets a second, late signal show up as a failure too.
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(l10n.language(), QStringLiteral("he"));
  EXPECT_TRUE(l10n.rtl());
  EXPECT_EQ(bound->property("home").toString(), QString::fromUtf16(u"בית"));
  EXPECT_EQ(l10n.tr()->format(QStringLiteral("linkCount"), {{QStringLiteral("count"), 1}}),
            QString::fromUtf16(u"קישור אחד"));
}

// The QML singleton is one for the process; each new engine (a window made
// after another's root scope went) speaks the language of the root scope of
// its time.
TEST(L10nBridge, EachNewEngineFollowsTheRootScopeOfItsTime) {
  test::TempDir dir;
  // Going back to "en" at the end shows that an engine does not keep the language of the one
  // before it.
  for (const char *language : {"en", "he", "en"}) {
    SCOPED_TRACE(language);
    ProviderScope scope({
        prefsProvider.overrideWithValue(
            PreferenceStore::load(dir.file(QStringLiteral("%1.json").arg(QLatin1String(language))))),
    });
    test::awaitBlocking(scope.notifier(localeProvider).set(QLatin1String(language)));
    ProviderScope::setRoot(&scope);
    {
      // The inner block ends the engine and its bound object while their root scope is still set
      // and alive.
      QQmlEngine engine;
      engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
      QQmlComponent component(&engine);
      component.setData("import QtQml\nimport Solvane\nQtObject { property bool rtl: L10n.rtl }", {});
      std::unique_ptr<QObject> bound(component.create());
      ASSERT_TRUE(bound) << component.errorString().toStdString();
      EXPECT_EQ(bound->property("rtl").toBool(), QByteArray(language) == "he");
    }
    ProviderScope::setRoot(nullptr);
  }
}

}  // namespace
}  // namespace solvane
