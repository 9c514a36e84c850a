#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "domain/providers/provider.h"

namespace solvane::test {

// The root provider scope of a GUI test or tool: a preference store in a
// temporary folder, no database, not a TV. Created on first use and kept for
// the process, since the QML singletons hold on to the root scope.
class TestRootScope {
 public:
  static TestRootScope &instance();

  [[nodiscard]] ProviderScope &scope() { return *scope_; }
  // Sets the `locale` setting and lets the interface language follow now.
  void setLanguage(const QString &code);

 private:
  TestRootScope();

  QTemporaryDir dir_;
  std::unique_ptr<ProviderScope> scope_;
};

}  // namespace solvane::test
