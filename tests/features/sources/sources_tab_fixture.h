#pragma once

#include "domain/providers/provider.h"

#include <QQuickView>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "support/http_server.h"

class QQuickItem;

namespace solvane {
class AppDatabase;
}

namespace solvane::test {

// A root provider scope with a database and a preference store in a
// temporary folder, and a window showing the sources tab alone. The scope
// stays for the process, since the QML singletons hold on to the root scope.
class SourcesTabWorld {
 public:
  static SourcesTabWorld &instance();

  [[nodiscard]] ProviderScope &scope() { return *scope_; }
  [[nodiscard]] const std::shared_ptr<AppDatabase> &db() const { return db_; }
  void setLanguage(const QString &code);
  // Sample rows: working, failing, never loaded and file sources, and
  // catalogue lists in several states.
  void seedSamples();

  // A new window showing a fresh tab; null (and the errors printed) when the
  // page cannot be built.
  std::unique_ptr<QQuickView> showTab(QSize size);
  [[nodiscard]] static QQuickItem *tab(QQuickView &view);

 private:
  SourcesTabWorld();

  QTemporaryDir dir_;
  // The logo lists of the shared repository come from here, never from outside.
  HttpServer logoServer_;
  std::shared_ptr<AppDatabase> db_;
  std::unique_ptr<ProviderScope> scope_;
};

}  // namespace solvane::test
