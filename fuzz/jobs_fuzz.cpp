// Reads any bytes as the recording job file, writes the jobs read and reads
// them back, and aborts when that gives other jobs or a read job does not
// survive its own JSON form.
#include "data/recorder/recording_jobs.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace solvane;

namespace {

[[noreturn]] void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

// Early enough that the writer keeps every job, however old.
QDateTime longAgo() { return QDateTime(QDate(-9000, 1, 1), QTime(0, 0)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static QTemporaryDir read;
  static QTemporaryDir written;
  {
    QFile file(JobStore(read.path()).filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("cannot write", file.fileName());
    file.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  const QList<RecordingJob> jobs = JobStore(read.path(), longAgo).load();
  for (const RecordingJob &job : jobs) {
    const RecordingJob back = RecordingJob::fromJson(nlohmann::json::parse(job.toJson().dump()));
    if (!(back == job))
      fail("a job changed through its JSON form", QString::fromStdString(job.toJson().dump()));
  }
  JobStore out(written.path(), longAgo);
  if (!out.save(jobs)) fail("cannot save", written.path());
  const QList<RecordingJob> again = JobStore(written.path(), longAgo).load();
  if (again != jobs)
    fail("the jobs read back differ",
         QString::number(again.size()) + u" / "_qs + QString::number(jobs.size()));
  return 0;
}
