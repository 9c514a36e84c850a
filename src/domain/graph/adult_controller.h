#pragma once

// The adult section's state: whether the one-time age check was passed
// (stored) and whether the section is open in this run (memory only), and
// the set of the section's sources. Channel lists take the section's
// channels only while it is open.

#include "domain/providers/provider.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace solvane {

// The catalogue id that marks a source as the adult section's.
inline const QString kAdultCatalogId = QStringLiteral("user-adult");

struct AdultState {
  bool ageVerified = false;
  bool isOpen = false;
  bool operator==(const AdultState &) const = default;
};

// At least 18 whole years between the two dates; a birthday that falls on
// `now` counts as reached (29 February is reached on 1 March).
[[nodiscard]] bool isAdult(const QDate &birth, const QDate &now);

class AdultController : public Notifier<AdultState> {
 public:
  // Opens the section; nothing before the age check was passed.
  void open();
  void lock();
  // False (nothing stored) under 18 at today's local date; otherwise stores
  // the pass, waits for the write and then marks the state verified. A failed
  // write reaches the caller and leaves the state unverified.
  QCoro::Task<bool> verifyAge(QDate birth);

 protected:
  AdultState build() override;
};

extern const NotifierProvider<AdultController> adultProvider;
// Ids of every source whose catalogue id is "user-adult"; empty while the
// sources load.
extern const Provider<QSet<std::int64_t>> adultSourceIdsProvider;

}  // namespace solvane
