#pragma once

// The program's root application on a fresh profile in a temporary folder:
// a real database and preference store, the real provider graph and start-up
// job (with every default catalogue list counted as handled, so nothing is
// downloaded from outside), logos and updates kept on the loopback server.
// Link checks go to `checker` (scripted) unless a test uses the real worker.

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/network/unmetered_network.h"
#include "data/db/app_database.h"
#include "data/health/link_checker.h"
#include "data/sources/source_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QPromise>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>
#include <utility>
#include <vector>

namespace solvane::test {

// Answers each check with `verdict`, at once or, with `hold`, when released.
class ScriptedChecker : public StreamChecker {
 public:
  ScriptedChecker() : StreamChecker(nullptr) {}
  QFuture<CheckResult> check(const QString &url, const TextHeaders &) override {
    asked.append(url);
    if (!hold) return QtFuture::makeReadyFuture(CheckResult{.status = verdict(url), .ms = 120});
    QPromise<CheckResult> p;
    p.start();
    auto f = p.future();
    held.emplace_back(url, std::move(p));
    return f;
  }
  void release(std::size_t n = 1) {
    for (; n > 0 && !held.empty(); --n) {
      auto [url, p] = std::move(held.front());
      held.erase(held.begin());
      p.addResult(CheckResult{.status = verdict(url), .ms = 120});
      p.finish();
    }
  }
  std::function<HealthStatus(const QString &)> verdict = [](const QString &) { return HealthStatus::ok; };
  bool hold = false;
  std::vector<std::pair<QString, QPromise<CheckResult>>> held;
  QStringList asked;
};

class MeteredNetwork : public NetworkKind {
 public:
  bool isOnUnmeteredNetwork() const override { return false; }
};

// The health map without the 8 s hold-back, so a test sees a scan's rows
// as soon as they are stored.
inline Override unthrottledHealth() {
  return healthProvider.overrideWith([](Ref &ref, StreamSink<HealthPublication> sink) {
    std::shared_ptr<Watch<HealthRows>> watch = ref.watch(databaseProvider)->watchHealth();
    watch->onData([sink](const std::shared_ptr<const HealthRows> &rows) {
      if (!rows) return;
      HealthByUrl map;
      for (const auto &row : *rows) map.insert(row->url, row);
      sink.data(HealthPublication::whole(std::make_shared<const HealthByUrl>(std::move(map))));
    });
    ref.onDispose([watch]() mutable { watch.reset(); });
  });
}

class HealthWorld {
 public:
  HealthWorld() {
    const QString support = home.file(QStringLiteral("support"));
    paths::overrideAppSupportDir(support);
    paths::overrideDocumentsDir(home.file(QStringLiteral("documents")));
    AppLog::resetForTesting();
    QDir().mkpath(support);
    server.route("/latest.json",
                 Reply{.body = R"({"versionCode":27,"apks":{"windows":"http://127.0.0.1:9/s.exe"}})"});
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", server.url(QStringLiteral("/latest.json")).toString().toUtf8());
    prefs = PreferenceStore::load(support + QStringLiteral("/") +
                                  QString::fromLatin1(PreferenceStore::kFileName));
    QStringList handled;
    for (const CatalogSource &c : kSourceCatalog())
      if (c.on) handled << c.id;
    test::awaitBlocking(prefs->setStringList(QStringLiteral("seededCatalogIds"), handled));
    db = std::make_shared<AppDatabase>(support + QStringLiteral("/tovin.sqlite"));
    tools->checker = [this] { return checker; };
  }

  ~HealthWorld() {
    view.reset();
    scope.reset();
    ProviderScope::setRoot(nullptr);
    paths::overrideAppSupportDir({});
    paths::overrideDocumentsDir({});
    AppLog::resetForTesting();
  }

  // The scope with the roots, the scripted checker (unless `realChecker`), a
  // metered network and `more`; then the root application on the channels tab.
  void show(const QString &language, QSize size, std::vector<Override> more = {}, bool realChecker = false) {
    more.push_back(databaseProvider.overrideWithValue(db));
    more.push_back(prefsProvider.overrideWithValue(prefs));
    more.push_back(deviceIsTvProvider.overrideWithValue(false));
    more.push_back(logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()));
    more.push_back(networkKindProvider.overrideWithValue(std::shared_ptr<NetworkKind>(network)));
    if (!realChecker) more.push_back(healthToolsProvider.overrideWithValue(tools));
    scope = std::make_unique<ProviderScope>(std::move(more));
    ProviderScope::setRoot(scope.get());
    (void)scope->notifier(localeProvider).set(language);
    scope->flush();

    view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // A page that fails to build says why.
    QObject::connect(view->engine(), &QQmlEngine::warnings, [](const QList<QQmlError> &errors) {
      for (const QQmlError &e : errors) qWarning("%s", qPrintable(e.toString()));
    });
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view->show();
    QObject *shell = item("rootShell")->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 1));
  }

  [[nodiscard]] QQuickItem *item(const char *name) const {
    return view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }
  // The first visible item of that name under `root` (or the window).
  [[nodiscard]] QQuickItem *shown(const char *name, QQuickItem *root = nullptr) const {
    const auto all = (root ? root : view->rootObject())->findChildren<QQuickItem *>(QLatin1String(name));
    for (QQuickItem *i : all)
      if (i->isVisible()) return i;
    return nullptr;
  }
  [[nodiscard]] QQuickItem *channelsTab() const { return item("channelsScreen"); }
  [[nodiscard]] ScanController &scans() const { return scope->notifier(scanControllerProvider); }

  test::TempDir home;
  HttpServer server;
  std::shared_ptr<PreferenceStore> prefs;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<ScriptedChecker> checker = std::make_shared<ScriptedChecker>();
  std::shared_ptr<HealthTools> tools = std::make_shared<HealthTools>();
  std::shared_ptr<MeteredNetwork> network = std::make_shared<MeteredNetwork>();
  std::unique_ptr<ProviderScope> scope;
  std::unique_ptr<QQuickView> view;
};

}  // namespace solvane::test
