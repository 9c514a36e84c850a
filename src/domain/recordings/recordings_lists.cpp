/*
 * Feeds the recordings lists and builds the texts of their rows. Both stream providers hand a read
 * function to poll, which compares each result with the last one and publishes only differences.
 * They watch recordingsFolderProvider, which in turn watches the chosen folder, so a new choice
 * restarts both with a fresh timer. The remaining functions are free of shared state: they filter
 * and sort jobs, match a file to a job, and format sizes, times and status words.
 */
#include "domain/recordings/recordings_lists.h"

#include "domain/recordings/recording_service.h"
#include "domain/roots/roots.h"
#include "l10n/date_formats.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace solvane {
namespace {

// Compared with whole elapsed days: a failed job that started 47 h ago counts as 1 day and is
// shown, one from 48 h ago counts as 2 and is dropped.
constexpr std::int64_t kShownFailedDays = 2;

// Re-reads `read` at once and every `interval`, publishing only a changed
// list; the timer goes with the provider's value.
template <class T>
void poll(Ref &ref, StreamSink<QList<T>> sink, std::chrono::milliseconds interval,
          std::function<QList<T>()> read) {
  auto *timer = new QTimer;
  // Empty until the first publish, so an empty first list is still sent. It is shared because the
  // connection holds its own copy of the lambda: the first timeout must compare with what the
  // direct call below published.
  auto last = std::make_shared<std::optional<QList<T>>>();
  auto publish = [sink, read = std::move(read), last] {
    QList<T> next = read();
    if (*last && **last == next) return;
    *last = next;
    sink.data(std::make_shared<const QList<T>>(std::move(next)));
  };
  // The timer has no parent and is its own context object, so deleting it on dispose also ends the
  // connection and frees the captured sink and reader.
  QObject::connect(timer, &QTimer::timeout, timer, publish);
  timer->start(interval);
  ref.onDispose([timer] { delete timer; });
  publish();
}

}  // namespace

RecordingsDirSetting::RecordingsDirSetting() : TextSetting(setting::kRecordingsDir) {}

const NotifierProvider<RecordingsDirSetting> recordingsDirProvider("recordingsDirProvider");

const Provider<QString> recordingsFolderProvider("recordingsFolderProvider", [](Ref &ref) {
  return recordingsDir(*ref.watch(recordingsDirProvider));
});

const StreamProvider<QList<RecordingJob>> recordingJobsProvider(
    "recordingJobsProvider", [](Ref &ref, StreamSink<QList<RecordingJob>> sink) {
      const std::shared_ptr<RecordingService> service = ref.watch(recordingServiceProvider);
      auto store = std::make_shared<JobStore>(*ref.watch(recordingsFolderProvider));
      // The engine is looked up on every poll, so the list moves from the stored file to the live
      // jobs once init has run, without a restart of this provider.
      poll<RecordingJob>(ref, sink, std::chrono::seconds(2), [service, store] {
        if (RecordingEngine *engine = service->engine()) return engine->jobs();
        return store->load();
      });
    });

const StreamProvider<QList<RecordingFile>> recordingFilesProvider(
    "recordingFilesProvider", [](Ref &ref, StreamSink<QList<RecordingFile>> sink) {
      const QString folder = *ref.watch(recordingsFolderProvider);
      poll<RecordingFile>(ref, sink, std::chrono::seconds(3),
                          [folder] { return listRecordingFiles(folder); });
    });

QList<RecordingFile> listRecordingFiles(const QString &folder) {
  QList<RecordingFile> files;
  // Links are followed: QFileInfo reports the target's kind, time and size.
  for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
    const QString name = info.fileName();
    // The suffix test is case-sensitive: "a.ts" is listed, "a.TS" is not.
    if (!name.endsWith(QLatin1String(".ts")) && !name.endsWith(QLatin1String(".mp4"))) continue;
    files.append({info.filePath(), info.lastModified(), info.size()});
  }
  // Stable, so files with equal times keep the order of the folder listing and the list does not
  // look changed to poll.
  std::stable_sort(files.begin(), files.end(),
                   [](const RecordingFile &a, const RecordingFile &b) { return a.modified > b.modified; });
  return files;
}

bool fileOfRecordingJob(const QString &file, const RecordingJob &job) {
  if (job.status != QLatin1String("recording")) return false;
  // Only the last suffix is cut, so dots inside a channel name survive: "A.B.ts" gives "A.B".
  const QString base = QFileInfo(file).completeBaseName();
  const QString name = recordingBaseName(job.channelName, job.start);
  if (base == name) return true;
  static const QRegularExpression clash(QStringLiteral("^ \\([0-9]+\\)$"));
  // With the name "News", the base "News (2)" leaves " (2)" and matches, while "News 2" leaves "
  // 2" and does not. The anchors keep a longer title from passing as a clash.
  return base.startsWith(name) && clash.match(base.mid(name.size())).hasMatch();
}

QList<RecordingJob> shownJobs(const QList<RecordingJob> &jobs, const QDateTime &now) {
  QList<RecordingJob> active;
  QList<RecordingJob> failed;
  for (const RecordingJob &job : jobs) {
    // Inactive jobs with a status other than "failed" go into neither list. A failed job whose
    // start lies after `now` gives a negative or zero day count and is shown.
    if (job.active()) {
      active.append(job);
    } else if (job.status == QLatin1String("failed") && job.start.secsTo(now) / 86'400 < kShownFailedDays) {
      failed.append(job);
    }
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const RecordingJob &a, const RecordingJob &b) { return a.start < b.start; });
  return active + failed;
}

QString sizeText(Language language, std::int64_t bytes) {
  // 1,073,741,824 bytes is the first size with two decimals, "1.00 GB" in English. Negative sizes
  // are shown as zero.
  const int decimals = bytes >= (std::int64_t{1} << 30) ? 2 : 1;
  return QLocale(languageCode(language))
      .formattedDataSize(std::max<std::int64_t>(bytes, 0), decimals, QLocale::DataSizeTraditionalFormat);
}

QString statusLabel(const AppLocalizations &l, const RecordingJob &job) {
  const QString &s = job.status;
  if (s == QLatin1String("scheduled")) return l.text(QStringLiteral("recordingStatusScheduled"));
  if (s == QLatin1String("recording")) return l.text(QStringLiteral("recordingStatusRecording"));
  if (s == QLatin1String("done")) return l.text(QStringLiteral("recordingStatusDone"));
  if (s == QLatin1String("interrupted")) return l.text(QStringLiteral("recordingStatusInterrupted"));
  // The error matters only once the four statuses above are ruled out, so an interrupted job keeps
  // that label whatever its error. An unknown status or error ends at the general failure text.
  if (job.error == QLatin1String("encrypted")) return l.text(QStringLiteral("recordingStatusEncrypted"));
  if (job.error == QLatin1String("diskFull")) return l.text(QStringLiteral("recordingStatusDiskFull"));
  if (job.error == QLatin1String("endedEarly")) return l.text(QStringLiteral("recordingStatusEndedEarly"));
  return l.text(QStringLiteral("recordingStatusFailed"));
}

QString recordingTimeText(const AppLocalizations &l, const QDateTime &time) {
  return formatSkeleton(l.language(), u"MMMEd", time) + QLatin1Char(' ') + hmText(l.language(), time);
}

namespace {
// In a right-to-left line a size must still read "10.1 MB", and a name keeps
// its own direction.
QString isolated(const AppLocalizations &l, const QString &text, QChar open = QChar(0x2066)) {
  // U+2066 opens a left-to-right isolate, U+2068 one that takes its direction from the first
  // strong character, and U+2069 closes either. Left-to-right lines get no extra characters.
  return l.isRtl() ? open + text + QChar(0x2069) : text;
}
}  // namespace

QString jobLine(const AppLocalizations &l, const RecordingJob &job) {
  QStringList parts{isolated(l, job.channelName, QChar(0x2068)), recordingTimeText(l, job.start),
                    statusLabel(l, job)};
  if (job.status == QLatin1String("recording")) parts.append(isolated(l, sizeText(l.language(), job.bytes)));
  return parts.join(QStringLiteral(" · "));
}

QString fileLine(const AppLocalizations &l, const RecordingFile &file, const RecordingJob *job) {
  QString line = recordingTimeText(l, file.modified) + QStringLiteral(" · ") +
                 isolated(l, sizeText(l.language(), file.size));
  if (job && job->status == QLatin1String("interrupted"))
    line += QStringLiteral(" · ") + statusLabel(l, *job);
  return line;
}

QString durationText(std::chrono::milliseconds duration) {
  // Parts of a second are dropped and negative durations become "00:00". 3,905,000 ms is 3905 s: 1
  // hour, 65 % 60 = 5 minutes and 5 seconds, so "1:05:05".
  const std::int64_t total = std::max<std::int64_t>(0, duration.count() / 1000);
  const std::int64_t hours = total / 3600;
  const QString mmss = QStringLiteral("%1:%2")
                           .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(total % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

}  // namespace solvane
