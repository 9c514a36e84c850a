/*
 * Stores reminders and raises their notices on time. addReminder writes a row and hands it with
 * its new id to the service, init loads the rows of earlier runs, and both go through schedule
 * into pending_. One timer serves all entries: arm sets it for the earliest, and fireDue moves
 * what is due from pending_ to shown_, sends the notices and arms again. The providers tie the
 * service to the database, the language and the notice state.
 */
#include "domain/guide/reminders.h"

#include "domain/roots/roots.h"
#include "domain/settings/language.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>

namespace solvane {

std::pair<QString, QString> reminderNoticeTexts(const AppLocalizations &l, const QString &title,
                                                const QString &channelName, int minutesLeft) {
  const QString heading =
      minutesLeft > 0
          ? l.format(QStringLiteral("reminderNoticeTitle"),
                     {{QStringLiteral("title"), title}, {QStringLiteral("minutes"), minutesLeft}})
          : l.format(QStringLiteral("reminderNoticeTitleNow"), {{QStringLiteral("title"), title}});
  return {heading,
          l.format(QStringLiteral("reminderNoticeBody"), {{QStringLiteral("channel"), channelName}})};
}

int reminderMinutesLeft(const QDateTime &start, const QDateTime &now) {
  const qint64 ms = now.msecsTo(start);
  // Adding 59'999 rounds up: 61'000 ms gives 120'999 / 60'000 = 2, while exactly 60'000 ms stays
  // 1.
  return ms <= 0 ? 0 : static_cast<int>((ms + 59'999) / 60'000);
}

QDateTime reminderFireTime(const QDateTime &start, const QDateTime &now) {
  const QDateTime early = start.addSecs(-kReminderLeadSeconds);
  // For a 20:00 start, asking at 19:50 gives 19:55, and asking at 19:57 gives 19:57:05.
  return early < now ? now.addSecs(kReminderLateSeconds) : early;
}

ReminderService::ReminderService(std::shared_ptr<AppDatabase> db, Notify notify, Compose compose, Clock clock)
    : db_(std::move(db)),
      notify_(std::move(notify)),
      compose_(std::move(compose)),
      clock_(std::move(clock)) {}

ReminderService::~ReminderService() { *alive_ = false; }

QDateTime ReminderService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QCoro::Task<void> ReminderService::init() {
  if (!db_) co_return;
  // This copy of the shared flag outlives the service, so the check after the wait can read it
  // before any member is touched.
  const auto alive = alive_;
  auto watch = std::shared_ptr<Watch<std::vector<Reminder>>>(db_->watchReminders());
  // The first value of the watch is the stored list.
  auto promise = std::make_shared<QPromise<std::vector<Reminder>>>();
  QFuture<std::vector<Reminder>> first = promise->future();
  promise->start();
  watch->onError([promise](const DatabaseException &e) {
    // A promise takes one outcome, so reports after the first value or error are dropped.
    if (promise->future().isFinished()) return;
    promise->setException(std::make_exception_ptr(e));
    promise->finish();
  });
  watch->onData([promise](const std::shared_ptr<const std::vector<Reminder>> &rows) {
    if (promise->future().isFinished()) return;
    promise->addResult(*rows);
    promise->finish();
  });
  // An error set on the promise is thrown again here and leaves init through its task.
  const std::vector<Reminder> stored = co_await first;
  if (!*alive) co_return;
  // One list is enough: later changes reach the service through schedule and cancel.
  watch.reset();
  const QDateTime at = now();
  for (const Reminder &r : stored) {
    // Programmes that have begun are left out. An id that became pending during the wait keeps the
    // fire time it was given.
    if (r.start <= at || pending_.contains(r.id) || shown_.contains(r.id)) continue;
    schedule(r, reminderFireTime(r.start, at));
  }
}

QCoro::Task<bool> ReminderService::requestPermission() { co_return true; }

void ReminderService::schedule(const Reminder &reminder, const QDateTime &fireAt) {
  if (shown_.contains(reminder.id)) return;
  // Scheduling a pending id again replaces its fire time and data, so an id has one notice at
  // most.
  pending_[reminder.id] = {fireAt, reminder};
  arm();
}

void ReminderService::cancel(std::int64_t id) {
  pending_.erase(id);
  arm();
}

void ReminderService::fireDue() {
  const QDateTime at = now();
  // Notices are gathered first and sent after the loop, because a callback that calls schedule or
  // cancel would change pending_ under the iterator.
  std::vector<ReminderNotice> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.first <= at) {
      const Reminder &r = it->second.second;
      // Composed now: a reminder set 2 minutes ahead says 2, not 5.
      const int minutes = reminderMinutesLeft(r.start, at);
      const auto [title, body] =
          compose_ ? compose_(r, minutes) : std::pair<QString, QString>{r.title, r.channelName};
      shown_.insert(it->first);
      due.push_back(ReminderNotice{r.id, r.channelKey, title, body});
      // Erased last, since r refers into this entry and the notice is built from it.
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const ReminderNotice &n : due) {
    if (notify_) notify_(n);
  }
  arm();
}

std::optional<QDateTime> ReminderService::fireTimeOf(std::int64_t id) const {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  return it->second.first;
}

void ReminderService::arm() {
  if (pending_.empty()) {
    if (timer_) timer_->stop();
    return;
  }
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    // The timer is a member and its own context, so the connection ends with the service and the
    // captured this is not used afterwards.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { fireDue(); });
  }
  QDateTime earliest = pending_.begin()->second.first;
  // pending_ is ordered by id, not by time, so the earliest entry has to be searched for.
  for (const auto &[id, entry] : pending_) earliest = std::min(earliest, entry.first);
  // At most a minute at a time: a suspended machine or a changed clock is
  // noticed at the next wake-up instead of hours late.
  const qint64 wait = std::clamp<qint64>(now().msecsTo(earliest), 0, 60'000);
  timer_->start(std::chrono::milliseconds(wait));
}

const NotifierProvider<ReminderNotices> reminderNoticesProvider("reminderNoticesProvider");

const Provider<std::shared_ptr<ReminderService>> reminderServiceProvider(
    "reminderServiceProvider", [](Ref &ref) {
      // The callbacks keep a reference to the scope, so the scope must outlive their use.
      ProviderScope &scope = ref.scope();
      return std::make_shared<ReminderService>(
          ref.read(databaseProvider),
          [&scope](const ReminderNotice &n) { scope.notifier(reminderNoticesProvider).show(n); },
          [&scope](const Reminder &r, int minutesLeft) {
            return reminderNoticeTexts(*scope.read(localizationsProvider), r.title, r.channelName,
                                       minutesLeft);
          });
    });

const StreamProvider<std::vector<Reminder>> remindersProvider(
    "remindersProvider", [](Ref &ref, StreamSink<std::vector<Reminder>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchReminders());
    });

QCoro::Task<bool> addReminder(ProviderScope &scope, MergedChannelPtr channel, EpgProgram programme) {
  const std::shared_ptr<ReminderService> service = scope.read(reminderServiceProvider);
  const QDateTime now = service->now();
  if (programme.start <= now) co_return false;
  QCoro::Task<bool> permission = service->requestPermission();
  (void)co_await std::move(permission);
  const std::shared_ptr<AppDatabase> db = scope.read(databaseProvider);
  QFuture<std::int64_t> inserted = db->addReminder(RemindersCompanion::insert(
      channel->key, channel->name, programme.channelId, programme.title, programme.start));
  Reminder stored;
  // The id from the insert is the key in pending_, so scheduling has to follow it. If the insert
  // fails, this throws and nothing is scheduled.
  stored.id = co_await inserted;
  stored.channelKey = channel->key;
  stored.channelName = channel->name;
  stored.epgChannelId = programme.channelId;
  stored.title = programme.title;
  stored.start = programme.start;
  service->schedule(stored, reminderFireTime(programme.start, now));
  co_return true;
}

QCoro::Task<void> removeReminder(ProviderScope &scope, Reminder reminder) {
  const std::shared_ptr<ReminderService> service = scope.read(reminderServiceProvider);
  // Cancelled before the wait for the delete, so the notice cannot come up in between.
  service->cancel(reminder.id);
  const std::shared_ptr<AppDatabase> db = scope.read(databaseProvider);
  QFuture<void> deleted = db->deleteReminder(reminder.id);
  co_await deleted;
}

const Reminder *reminderFor(const std::vector<Reminder> &reminders, const MergedChannel &channel,
                            const EpgProgram &programme) {
  for (const Reminder &r : reminders) {
    // The pointer leads into the caller's vector and holds only while that vector is unchanged.
    if (r.channelKey == channel.key && r.start == programme.start && r.title == programme.title) return &r;
  }
  return nullptr;
}

}  // namespace solvane
