/*
 * Keeps whether the adult section is open in memory and the passed age check in
 * adultAgeVerifiedProvider, and derives the ids of the section's sources from the source list.
 */
#include "domain/graph/adult_controller.h"

#include "domain/graph/channel_providers.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <QCoro/QCoroFuture>

namespace solvane {

bool isAdult(const QDate &birth, const QDate &now) {
  int years = now.year() - birth.year();
  // Takes a year off while this year's birthday is still ahead: 15 June 2006 to 14 June 2024 is 18
  // - 1 = 17.
  if (now.month() < birth.month() || (now.month() == birth.month() && now.day() < birth.day())) {
    --years;
  }
  return years >= 18;
}

// Read, not watched, so the write in verifyAge does not build the state again, which would close
// the section.
AdultState AdultController::build() { return AdultState{ref().read(adultAgeVerifiedProvider), false}; }

void AdultController::open() {
  if (state()->ageVerified) setState(AdultState{true, true});
}

void AdultController::lock() { setState(AdultState{state()->ageVerified, false}); }

QCoro::Task<bool> AdultController::verifyAge(QDate birth) {
  if (!isAdult(birth, QDate::currentDate())) co_return false;
  auto writing = ref().notifier(adultAgeVerifiedProvider).set(true);
  co_await writing;
  // isOpen is read after the wait, so a lock() made meanwhile holds.
  setState(AdultState{true, state()->isOpen});
  co_return true;
}

const NotifierProvider<AdultController> adultProvider("adultProvider");

const Provider<QSet<std::int64_t>> adultSourceIdsProvider("adultSourceIdsProvider", [](Ref &ref) {
  QSet<std::int64_t> ids;
  const auto sources = ref.watch(sourcesProvider);
  if (sources.hasValue()) {
    for (const Source &s : *sources) {
      if (s.catalogId == kAdultCatalogId) ids.insert(s.id);
    }
  }
  return ids;
});

}  // namespace solvane
