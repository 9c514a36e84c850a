/*
 * Defines the providers that the rest of the graph reads for the database, the preference store
 * and the TV answer. The first two have no usable default, so their bodies throw as soon as a
 * scope without an override builds them.
 */
#include "domain/roots/roots.h"

namespace solvane {

const Provider<std::shared_ptr<AppDatabase>> databaseProvider("databaseProvider",
                                                              [](Ref &) -> std::shared_ptr<AppDatabase> {
                                                                throw UnimplementedError(
                                                                    "databaseProvider must be overridden");
                                                              });

const Provider<std::shared_ptr<PreferenceStore>> prefsProvider("prefsProvider",
                                                               [](Ref &) -> std::shared_ptr<PreferenceStore> {
                                                                 throw UnimplementedError(
                                                                     "prefsProvider must be overridden");
                                                               });

// Unlike the other two, this has a harmless default, so a scope without the override still works
// and counts as no television.
const Provider<bool> deviceIsTvProvider("deviceIsTvProvider", [](Ref &) { return false; });

}  // namespace solvane
