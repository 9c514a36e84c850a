#pragma once

// The program's native services, started in a fixed order when the main
// window is created, before the engine's view is placed in it: network
// connectivity, video support, permissions, URL launching, sharing and video
// output. On this build the application library reaches most of them through
// Qt and libmpv directly; each start is logged.

#include <QString>
#include <QStringList>

namespace solvane::host {

// Their names, in start order.
[[nodiscard]] QStringList serviceNames();

// Starts every service in order and writes "host: service <name>" for each to
// the application log.
void startServices();

}  // namespace solvane::host
