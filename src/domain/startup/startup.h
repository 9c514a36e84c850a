#pragma once

// The start-up job: brings the sources up to date without any action of the
// user and then starts the background services. Reading startupProvider
// runs it; invalidating it and reading it again (after a backup restore)
// runs it once more.
//
//   1. catalogue synchronisation ("seededCatalogIds");
//   2. the one-time switch-on of three catalogue lists ("lifestyleListsOn");
//   3. every due source refreshed, three at a time, through RefreshingSources;
//   4. guide auto-refresh, reminders and recordings started, not awaited
//      (the first run in a scope only);
//   5. background-scan schedule, automatic scan, then the replacement run.
//
// A failure of steps 1 to 3 (other than one source's refresh) or of step 5
// ends the job and becomes its error state; it is also written to the log.

#include "data/db/rows.h"
#include "data/sources/source_repository.h"  // dueSourceIds
#include "domain/providers/provider.h"

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace solvane {

// The catalogue lists switched on once, in this order.
inline const QStringList kLifestyleCatalogIds = {QStringLiteral("iptvorg-cat-lifestyle"),
                                                 QStringLiteral("iptvorg-cat-outdoor"),
                                                 QStringLiteral("iptvorg-cat-auto")};

inline constexpr int kStartupRefreshWorkers = 3;

extern const FutureProvider<Unit> startupProvider;

}  // namespace solvane
