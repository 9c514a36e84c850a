/*
 * Backs the guide's sheets, the match dialog and the reminder notice. Each controller watches its
 * providers, derives its members or list model from them in update() and then emits changed;
 * setters store their input and go through the same recompute. Actions leave the shown data alone
 * and hand the change to a service, the database or a notifier, so the screen follows once a
 * watched provider publishes. Detached work that reports back holds a QPointer, since the sheet
 * may be gone by then.
 */
#include "features/guide/guide_sheet_controllers.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "data/epg/catchup.h"
#include "domain/guide/catchup_player.h"
#include "domain/guide/guide_data.h"
#include "domain/guide/guide_grid.h"
#include "domain/guide/guide_services.h"
#include "domain/guide/guide_sheets.h"
#include "domain/guide/recording_actions.h"
#include "domain/guide/reminders.h"
#include "domain/models/model_roles.h"
#include "domain/recordings/recording_service.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "features/guide/guide_screen_controller.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace solvane {

// --- Programme sheet ---

ProgramSheetController::ProgramSheetController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(localizationsProvider);
  watch(remindersProvider);
  recomputeNow();
}

// Takes the channel and a copy of the programme out of the guide, so a later rebuild of its rows
// doesn't reach the sheet. An index out of range leaves the former programme showing.
void ProgramSheetController::show(GuideScreenController *guide, int row, int index) {
  if (guide == nullptr || row < 0 || static_cast<std::size_t>(row) >= guide->rows().size()) return;
  const GuideRow &r = guide->rows()[static_cast<std::size_t>(row)];
  if (index < 0 || static_cast<std::size_t>(index) >= r.programs->size()) return;
  setProgramme(r.channel, (*r.programs)[static_cast<std::size_t>(index)]);
}

void ProgramSheetController::setProgramme(MergedChannelPtr channel, EpgProgram programme) {
  channel_ = std::move(channel);
  programme_ = std::move(programme);
  recomputeNow();
}

void ProgramSheetController::update() {
  if (const auto l = readSafely(localizationsProvider)) l_ = *l;
  const auto reminders = readData(remindersProvider);
  // Cleared first, so a cancelled reminder or a change of programme doesn't leave the old one
  // behind.
  reminder_.reset();
  if (channel_ && reminders) {
    if (const Reminder *r = reminderFor(*reminders, *channel_, programme_)) reminder_ = *r;
  }
  if (channel_) {
    const QDateTime now = QDateTime::currentDateTime();
    // Only a programme that has begun is checked for a catch-up link; a start still ahead gives
    // false whatever the channel offers.
    const bool replayable = programme_.start < now && catchupLinkFor(*channel_, programme_.start).has_value();
    const ProgramSheetActions a = programSheetActions(programme_, now, replayable);
    actions_ = Actions{a.catchup, a.running, a.record, a.reminder};
  }
  emit changed();
}

QString ProgramSheetController::dateText() const {
  if (!programme_.start.isValid()) return {};
  return formatSkeleton(l_ ? l_->language() : kFallbackLanguage, u"MMMEd", programme_.start);
}

QString ProgramSheetController::timeRangeText() const {
  if (!programme_.start.isValid()) return {};
  return timeRange(l_ ? l_->language() : kFallbackLanguage, programme_);
}

void ProgramSheetController::watchCatchup() {
  if (channel_ && scope()) (void)playCatchup(*scope(), *channel_, programme_);
}

// Empty when there is no channel or a step threw: the failure is logged and doesn't reach QML. The
// text is chosen after the service took the job, by whether the recording starts later.
QString ProgramSheetController::record() {
  if (!channel_ || !scope()) return {};
  try {
    const ScheduledRecording s = scheduledRecordingJob(*channel_, programme_, QDateTime::currentDateTime());
    scope()->read(recordingServiceProvider)->add(s.job);
    const AppLocalizations &l = l_ ? *l_ : AppLocalizations::forLanguage(kFallbackLanguage);
    return l.text(s.startsLater ? QStringLiteral("recordingScheduled") : QStringLiteral("recordingStarted"));
  } catch (...) {
    logSwallowed("recording from the programme sheet");
    return {};
  }
}

void ProgramSheetController::toggleReminder() {
  // reminder_ changes only in update(), so busy_ holds back a second click until the first write
  // has ended; it would otherwise ask for the same change twice.
  if (!channel_ || !scope() || busy_) return;
  busy_ = true;
  const QPointer<ProgramSheetController> self(this);
  ProviderScope *s = scope();
  const AppLocalizations &l = l_ ? *l_ : AppLocalizations::forLanguage(kFallbackLanguage);
  if (reminder_) {
    QCoro::Task<void> removing = removeReminder(*s, *reminder_);
    // The task and the pointer go in as parameters, not captures: a coroutine keeps its parameters
    // in its frame, while captures would die with the temporary lambda.
    detach([](QCoro::Task<void> task, QPointer<ProgramSheetController> sheet) -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (...) {
        // Released on failure too, or the sheet would take no further toggles; the exception then
        // goes on to detach().
        if (sheet) sheet->busy_ = false;
        throw;
      }
      if (sheet) sheet->busy_ = false;
    }(std::move(removing), self));
    return;
  }
  QCoro::Task<bool> adding = addReminder(*s, channel_, programme_);
  detach([](QCoro::Task<bool> task, QPointer<ProgramSheetController> sheet,
            const AppLocalizations *texts) -> QCoro::Task<void> {
    bool ok = false;
    try {
      ok = co_await std::move(task);
    } catch (...) {
      if (sheet) sheet->busy_ = false;
      throw;
    }
    if (!sheet) co_return;
    // Freed before the notice goes out, so a handler can toggle again.
    sheet->busy_ = false;
    // A false answer from addReminder() gives the refusal text; an exception gives no notice at
    // all.
    emit sheet->notice(
        texts->text(ok ? QStringLiteral("guideReminderSet") : QStringLiteral("guideReminderRefused")));
  }(std::move(adding), self, &l));
}

// --- Guide match dialog ---

namespace {

const ModelRoles<GuideMatchRow> kGuideMatchRoles{
    {GuideMatchModel::IdRole, "guideId", &GuideMatchRow::id},
    {GuideMatchModel::NameRole, "name", &GuideMatchRow::name},
    {GuideMatchModel::SelectedRole, "selected", &GuideMatchRow::selected},
};

}  // namespace

QVariant GuideMatchModel::data(const QModelIndex &index, int role) const {
  return kGuideMatchRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> GuideMatchModel::roleNames() const { return kGuideMatchRoles.names(); }

GuideMatchController::GuideMatchController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(epgChannelsProvider);
  watch(epgMatchProvider);
  recomputeNow();
}

void GuideMatchController::setChannelKey(const QString &key) {
  // An unchanged key returns early, which spares a recompute and a needless changed signal.
  if (key == channelKey_) return;
  channelKey_ = key;
  recomputeNow();
}

void GuideMatchController::setSearch(const QString &text) {
  if (text == search_) return;
  search_ = text;
  recomputeNow();
}

void GuideMatchController::update() {
  static const std::vector<EpgChannel> none;
  const auto channels = readData(epgChannelsProvider);
  const auto match = readSafely(epgMatchProvider);
  // Stays unset when the match has no entry for the channel, and then no row is marked selected.
  current_.reset();
  if (match && *match) {
    const auto it = (*match)->constFind(channelKey_);
    if (it != (*match)->cend()) current_ = *it;
  }
  std::vector<GuideMatchRow> rows;
  for (const EpgChannel &c : matchDialogChannels(channels ? *channels : none, search_)) {
    rows.push_back(GuideMatchRow{c.id, firstDisplayName(c.names), current_ && *current_ == c.id});
  }
  model_.showMatches(std::move(rows));
  emit changed();
}

void GuideMatchController::pick(const QVariant &id) {
  if (!scope() || channelKey_.isEmpty()) return;
  std::optional<QString> chosen;
  // QML's undefined arrives as an invalid QVariant and null as a null one; both leave chosen
  // unset, while an empty string is passed on as a value.
  if (id.isValid() && !id.isNull()) chosen = id.toString();
  const std::shared_ptr<AppDatabase> db = scope()->read(databaseProvider);
  QFuture<void> write = db->setEpgMatch(channelKey_, chosen);
  detach([](QFuture<void> done, QPointer<GuideMatchController> dialog) -> QCoro::Task<void> {
    co_await done;
    if (dialog) emit dialog->picked();
  }(std::move(write), QPointer<GuideMatchController>(this)));
}

// --- Reminders sheet ---

namespace {

const ModelRoles<ReminderListRow> kReminderListRoles{
    {ReminderListModel::IdRole, "reminderId",
     [](const ReminderListRow &r) { return QVariant::fromValue(r.id); }},
    {ReminderListModel::TitleRole, "title", &ReminderListRow::title},
    {ReminderListModel::LineRole, "line", &ReminderListRow::line},
};

}  // namespace

QVariant ReminderListModel::data(const QModelIndex &index, int role) const {
  return kReminderListRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> ReminderListModel::roleNames() const { return kReminderListRoles.names(); }

RemindersController::RemindersController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(localizationsProvider);
  watch(remindersProvider);
  recomputeNow();
}

void RemindersController::update() {
  const auto l = readSafely(localizationsProvider);
  const Language language = l && *l ? (*l)->language() : kFallbackLanguage;
  const auto reminders = readData(remindersProvider);
  // Kept in the order of the rows built below, because remove() uses the row number as an index
  // into it. Unread reminders give an empty list.
  reminders_ = reminders ? *reminders : std::vector<Reminder>{};
  std::vector<ReminderListRow> rows;
  rows.reserve(reminders_.size());
  for (const Reminder &r : reminders_) {
    rows.push_back(ReminderListRow{r.id, r.title,
                                   r.channelName + QStringLiteral(" · ") +
                                       formatSkeleton(language, u"MMMEd", r.start) + QLatin1Char(' ') +
                                       formatSkeleton(language, u"Hm", r.start)});
  }
  model_.showReminders(std::move(rows));
  emit changed();
}

void RemindersController::remove(int row) {
  if (!scope() || row < 0 || static_cast<std::size_t>(row) >= reminders_.size()) return;
  // The row stays until remindersProvider publishes the list without it.
  detach(removeReminder(*scope(), reminders_[static_cast<std::size_t>(row)]));
}

// --- Reminder notice ---

ReminderNoticeController::ReminderNoticeController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(reminderNoticesProvider);
  recomputeNow();
}

void ReminderNoticeController::update() {
  const auto notice = readSafely(reminderNoticesProvider);
  const bool now = notice && *notice && (*notice)->has_value();
  if (now) {
    const ReminderNotice &n = **(*notice);
    // Counts a notice that appears or replaces another, not a repeat of the one showing. From 0:
    // reminder 5 gives 1, 5 again stays 1, 7 gives 2, and 7 after a dismissal gives 3.
    if (!showing_ || n.reminderId != reminderId_) ++serial_;
    reminderId_ = n.reminderId;
    title_ = n.title;
    body_ = n.body;
    channelKey_ = n.channelKey;
  }
  // Set after the test above, which needs the former state. The texts and the key keep their last
  // values when a notice goes.
  showing_ = now;
  emit changed();
}

void ReminderNoticeController::watchChannel() {
  if (!scope() || !showing_) return;
  // Copied first: if another notice comes up on the dismissal, update() overwrites channelKey_.
  const QString key = channelKey_;
  scope()->notifier(reminderNoticesProvider).dismiss();
  scope()->notifier(pendingChannelProvider).set(key);
}

void ReminderNoticeController::dismiss() {
  if (scope()) scope()->notifier(reminderNoticesProvider).dismiss();
}

}  // namespace solvane
