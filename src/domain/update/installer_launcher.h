#pragma once

// Starting the downloaded installer: an interface, so tests see what would
// run without running it.

#include "domain/providers/provider.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace solvane {

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Starts `program` as a process of its own that outlives this one. Throws
  // std::runtime_error when it cannot be started.
  virtual void start(const QString &program, const QStringList &arguments) = 0;
};

// The system's detached process start.
class DetachedLauncher final : public InstallerLauncher {
 public:
  void start(const QString &program, const QStringList &arguments) override;
};

// A DetachedLauncher unless overridden.
extern const Provider<std::shared_ptr<InstallerLauncher>> installerLauncherProvider;

}  // namespace solvane
