/*
 * Gives QML its commands for recording, stopping and scheduling, and turns both catch-up requests
 * and recorded files into one filePlayerRequested signal. Each of those three commands unwraps the
 * channel, calls a domain function that answers with a text key, invalidates the job list and
 * returns the text for that key. update() reads the same job list and derives a single flag from
 * it, so a command never sets `recording` itself: the change arrives through the provider.
 */
#include "features/recordings/recording_actions_bridge.h"

#include "core/app_log.h"
#include "data/channels/channel_merge.h"
#include "domain/guide/catchup_player.h"
#include "domain/guide/recording_actions.h"
#include "domain/recordings/recording_service.h"
#include "domain/settings/language.h"

#include <QFileInfo>
#include <QUrl>

namespace solvane {
namespace {

// A value that is neither a channel nor a map reads as an empty map, so the lookup finds nothing
// and the result is null. Callers test for null before they dereference.
MergedChannelPtr channelOf(const QVariant &value) {
  if (value.canConvert<MergedChannelPtr>()) return value.value<MergedChannelPtr>();
  const QVariant inner = value.toMap().value(QStringLiteral("channel"));
  return inner.canConvert<MergedChannelPtr>() ? inner.value<MergedChannelPtr>() : nullptr;
}

}  // namespace

RecordingActions::RecordingActions(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(recordingJobsProvider);
  recomputeNow();
  // Catch-ups play in the file player; the connection ends with this object.
  if (const auto player = readSafely(catchupPlayerProvider))
    connect(player->get(), &CatchupPlayer::opened, this, [this](const CatchupRequest &r) {
      // The signal carries the headers as a map, so a name given twice would keep only its last
      // value.
      QVariantMap headers;
      for (const auto &[name, value] : r.headers) headers.insert(name, value);
      emit filePlayerRequested(r.url, r.title, headers);
    });
}

RecordingActions::~RecordingActions() = default;

void RecordingActions::update() {
  const auto jobs = readSafely(recordingJobsProvider);
  bool now = false;
  // A list without a value counts as no running job, so the flag drops to false instead of keeping
  // its old state.
  if (jobs && jobs->hasValue())
    for (const RecordingJob &job : *jobs->value()) now = now || job.status == QLatin1String("recording");
  if (now != recording_) {
    recording_ = now;
    emit changed();
  }
}

QString RecordingActions::localised(const QString &key) {
  if (key.isEmpty()) return {};
  const auto l = readSafely(localizationsProvider);
  return (l ? **l : AppLocalizations::forLanguage(kFallbackLanguage)).text(key);
}

QString RecordingActions::recordNow(const QVariant &channel, int linkIndex) {
  const MergedChannelPtr c = channelOf(channel);
  // The index comes from QML and is checked before it reaches links: with three links 0 to 2 pass,
  // while -1 and 3 return an empty text.
  if (!scope() || !c || linkIndex < 0 || linkIndex >= static_cast<int>(c->links.size())) return {};
  // The qualifier selects the free function; the bare name would find this member instead.
  const QString key =
      solvane::recordNow(*scope(), *c, *c->links[static_cast<std::size_t>(linkIndex)].channel);
  relist();
  return localised(key);
}

QString RecordingActions::stopRecordingFor(const QVariant &channel) {
  const MergedChannelPtr c = channelOf(channel);
  if (!scope() || !c) return {};
  const std::optional<RecordingJob> job = activeRecordingFor(*scope(), *c);
  if (!job) return {};
  const QString key = stopRecording(*scope(), *job);
  relist();
  return localised(key);
}

QString RecordingActions::scheduleRecording(const QVariant &channel, const QVariantMap &programme) {
  const MergedChannelPtr c = channelOf(channel);
  if (!scope() || !c) return {};
  EpgProgram p;
  p.title = programme.value(QStringLiteral("title")).toString();
  p.start = programme.value(QStringLiteral("start")).toDateTime();
  p.stop = programme.value(QStringLiteral("stop")).toDateTime();
  if (!p.start.isValid() || !p.stop.isValid()) return {};
  const QString key = solvane::scheduleRecording(*scope(), *c, p);
  relist();
  return localised(key);
}

QString RecordingActions::activeJobFor(const QVariant &channel) {
  const MergedChannelPtr c = channelOf(channel);
  if (!scope() || !c) return {};
  const std::optional<RecordingJob> job = activeRecordingFor(*scope(), *c);
  return job ? job->id : QString();
}

bool RecordingActions::closingStopsRecording() const {
  if (!scope()) return false;
  // Reading the service can throw, and an exception must not escape into QML. The answer is then
  // false, as if nothing recorded.
  try {
    RecordingEngine *engine = scope()->read(recordingServiceProvider)->engine();
    return engine && engine->current().has_value();
  } catch (...) {
    logSwallowed("recording state on closing");
    return false;
  }
}

void RecordingActions::relist() {
  // The lists show the change at once rather than at their next re-read.
  if (scope()) scope()->invalidate(recordingJobsProvider);
}

// completeBaseName drops only the last suffix, so "News 20.15.ts" gets the title "News 20.15". A
// local file needs no request headers.
void RecordingActions::openFile(const QString &path) {
  emit filePlayerRequested(QUrl::fromLocalFile(path).toString(), QFileInfo(path).completeBaseName(), {});
}

}  // namespace solvane
