#pragma once

// The guide tab of the whole program in a view, over a GuideWorld: opens the
// guide destination and waits until its grid stands at now.

#include "data/sources/source_catalog.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"
#include "features/guide/guide_world.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace solvane::test {

struct GuideView {
  QQuickItem *grid = nullptr;
  QQuickItem *body = nullptr;
  QQuickItem *column = nullptr;
};

// `world` gets the overrides the shell needs; its scope becomes the root
// (the caller resets it) in `language`.
inline ::testing::AssertionResult openGuide(GuideWorld &world, const QString &language, QQuickView &view,
                                            GuideView &out, QSize size = {1280, 720}) {
  // A fresh refresh and the catalogue handled, so the start-up job leaves
  // the stored guide alone and adds no source.
  (void)world.prefs->setInt(QString::fromLatin1(prefkeys::kEpgLastRefresh), world.now.toMSecsSinceEpoch());
  QStringList catalog;
  for (const CatalogSource &c : kSourceCatalog()) catalog << c.id;
  (void)world.prefs->setStringList(QStringLiteral("seededCatalogIds"), catalog);
  (void)world.prefs->setBool(QStringLiteral("lifestyleListsOn"), true);
  world.extra.push_back(deviceIsTvProvider.overrideWithValue(false));
  world.extra.push_back(
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})));
  ProviderScope &scope = world.scope();
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(language);
  scope.flush();
  showApp(view, size);
  if (!waitUntil([&] { return view.isExposed() && shellController(view) != nullptr; }))
    return ::testing::AssertionFailure() << "no shell";
  QMetaObject::invokeMethod(shellController(view), "goTo", Q_ARG(int, 2));
  if (!waitUntil([&] {
        out.grid = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideGrid"));
        return out.grid && out.grid->isVisible() && out.grid->width() > 0;
      }))
    return ::testing::AssertionFailure() << "no guide grid";
  out.body = out.grid->findChild<QQuickItem *>(QStringLiteral("guideBody"));
  out.column = out.grid->findChild<QQuickItem *>(QStringLiteral("guideChannelColumn"));
  // Done before the scope goes, which the job would outlive otherwise; a
  // sanitizer build on a loaded machine takes its time.
  if (!await(whenSettled(scope, startupProvider), std::chrono::minutes(2)).hasValue())
    return ::testing::AssertionFailure() << "start-up failed";
  QObject *controller = out.grid->property("controller").value<QObject *>();
  // Opened at now, 15 minutes before it at the start edge.
  if (!waitUntil([&] {
        const double nowX = controller->property("nowX").toDouble();
        return nowX > 0 && out.body->property("contentWidth").toDouble() > nowX &&
               out.body->property("contentX").toDouble() == std::max(0.0, nowX - 60);
      }))
    return ::testing::AssertionFailure() << "not opened at now";
  return ::testing::AssertionSuccess();
}

}  // namespace solvane::test
