#pragma once

// Reminders: stored programmes of a channel to be told about 5 minutes
// before they start. While the program runs, the reminder service raises an
// in-app notice at the fire time; its Watch action opens the channel through
// pendingChannelProvider.

#include "data/channels/channel_merge.h"
#include "data/db/app_database.h"
#include "data/db/rows.h"
#include "domain/providers/provider.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace solvane {

inline constexpr std::int64_t kReminderLeadSeconds = 5 * 60;
inline constexpr std::int64_t kReminderLateSeconds = 5;

struct ReminderNotice {
  std::int64_t reminderId = 0;
  QString channelKey;
  QString title;
  QString body;
};

// The notice title ("\"title\" starts in 2 minutes", "starts now" at 0 or
// less) and body ("On channel. Tap to watch.") in the language.
[[nodiscard]] std::pair<QString, QString> reminderNoticeTexts(const AppLocalizations &l, const QString &title,
                                                              const QString &channelName, int minutesLeft);

// Whole minutes from `now` to `start`, rounded up; 0 once it has begun.
[[nodiscard]] int reminderMinutesLeft(const QDateTime &start, const QDateTime &now);

// start - 5 minutes; the clock + 5 s when that has passed.
[[nodiscard]] QDateTime reminderFireTime(const QDateTime &start, const QDateTime &now);

class ReminderService {
 public:
  using Clock = std::function<QDateTime()>;
  using Notify = std::function<void(const ReminderNotice &)>;
  // Composes the notice texts of a reminder when it fires, with the minutes
  // left until its programme starts.
  using Compose = std::function<std::pair<QString, QString>(const Reminder &, int minutesLeft)>;

  ReminderService() = default;
  ReminderService(std::shared_ptr<AppDatabase> db, Notify notify, Compose compose, Clock clock = {});
  virtual ~ReminderService();
  ReminderService(const ReminderService &) = delete;
  ReminderService &operator=(const ReminderService &) = delete;

  // Schedules the stored reminders whose programme is still ahead, so a
  // reminder set in an earlier run still comes. Running it again adds only
  // what is not scheduled or shown yet.
  virtual QCoro::Task<void> init();
  // In-app notices need no permission.
  QCoro::Task<bool> requestPermission();
  // A notice of the stored reminder at `fireAt` (at once when it has
  // passed). A reminder whose notice was shown is never shown again.
  void schedule(const Reminder &reminder, const QDateTime &fireAt);
  void cancel(std::int64_t id);
  // Shows the notices whose fire time has come; the timer calls it.
  void fireDue();

  [[nodiscard]] QDateTime now() const;
  // The fire time of a scheduled, not yet shown notice (tests).
  [[nodiscard]] std::optional<QDateTime> fireTimeOf(std::int64_t id) const;

 private:
  void arm();

  std::shared_ptr<AppDatabase> db_;
  // False once the service is gone: a start that was waiting then ends.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Notify notify_;
  Compose compose_;
  Clock clock_;
  std::map<std::int64_t, std::pair<QDateTime, Reminder>> pending_;
  std::set<std::int64_t> shown_;
  std::unique_ptr<QTimer> timer_;
};

// The notice on screen; none when none is due or it was dismissed.
class ReminderNotices : public Notifier<std::optional<ReminderNotice>> {
 public:
  void show(ReminderNotice notice) { setState(std::move(notice)); }
  void dismiss() { setState(std::nullopt); }

 protected:
  std::optional<ReminderNotice> build() override { return std::nullopt; }
};

extern const Provider<std::shared_ptr<ReminderService>> reminderServiceProvider;
extern const NotifierProvider<ReminderNotices> reminderNoticesProvider;
// All stored reminders by start.
extern const StreamProvider<std::vector<Reminder>> remindersProvider;

// False, storing nothing, when the programme's start is not after the clock.
QCoro::Task<bool> addReminder(ProviderScope &scope, MergedChannelPtr channel, EpgProgram programme);
QCoro::Task<void> removeReminder(ProviderScope &scope, Reminder reminder);
// Same channel key, same start instant and same title; the guide id is not
// compared.
[[nodiscard]] const Reminder *reminderFor(const std::vector<Reminder> &reminders,
                                          const MergedChannel &channel, const EpgProgram &programme);

}  // namespace solvane
