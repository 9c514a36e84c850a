/*
 * Starts the installer as a detached process and supplies the launcher through a provider as the
 * interface type.
 */
#include "domain/update/installer_launcher.h"

#include <QProcess>

#include <stdexcept>

namespace solvane {

void DetachedLauncher::start(const QString &program, const QStringList &arguments) {
  // A false return becomes an exception, so callers need no result check.
  if (!QProcess::startDetached(program, arguments))
    throw std::runtime_error("the installer could not be started");
}

const Provider<std::shared_ptr<InstallerLauncher>> installerLauncherProvider(
    "installerLauncherProvider",
    [](Ref &) -> std::shared_ptr<InstallerLauncher> { return std::make_shared<DetachedLauncher>(); });

}  // namespace solvane
