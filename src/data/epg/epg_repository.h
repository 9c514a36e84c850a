#pragma once

// One guide refresh: choose the addresses, download each to its working file
// "epg_<position>.xml" in a folder private to this refresh, read it on a
// worker that stores it in short steps and swaps it in with one short
// transaction per address (data/epg/epg_stage.h), then drop what lies before
// the window and what belongs to addresses no longer chosen. A failing address keeps its rows,
// and the reason is logged. A few addresses are fetched at once, so one slow
// address does not hold back the others; the results keep the list order.

#include "data/epg/epg_stage.h"
#include "data/epg/xmltv_parser.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace solvane {

class AppDatabase;
class HttpClient;

struct EpgRefreshResult {
  QStringList ok;         // downloaded, read and stored, in processing order
  QStringList failed;     // in processing order
  bool diskFull = false;  // an address failed for lack of disk space
};

struct EpgRepositoryOptions {
  // Idle limit while a guide downloads.
  std::chrono::milliseconds receiveTimeout{60'000};
  // Limit of one whole download: a server that trickles bytes never trips
  // the idle limit.
  std::chrono::milliseconds totalTimeout{30 * 60'000};
  // The largest provider guides are about 2 GB unpacked.
  std::int64_t maxGuideBytes = 3LL * 1024 * 1024 * 1024;
  // Addresses processed at once.
  int parallel = 2;
  GuideStoreOptions store;
};

class EpgRepository {
 public:
  // `tempRoot` holds the per-refresh working folders (the platform's
  // temporary folder when empty).
  EpgRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client, QString tempRoot = {},
                EpgRepositoryOptions options = {});
  virtual ~EpgRepository();
  EpgRepository(const EpgRepository &) = delete;
  EpgRepository &operator=(const EpgRepository &) = delete;

  // A failure outside the per-address steps (addresses, catch-up days,
  // working folder, clean-up) ends the refresh and is thrown.
  virtual QCoro::Task<EpgRefreshResult> refresh(QStringList manualUrls);

  // The addresses of enabled sources and the manual ones (selectEpgUrls).
  QCoro::Task<QStringList> guideUrls(QStringList manualUrls);
  // Those of guideUrls that have no stored guide yet.
  QCoro::Task<QStringList> unstoredGuideUrls(QStringList manualUrls);
  // One GET into `file` within the options' limits, statuses 200 to 299 only.
  QCoro::Task<void> download(QString url, QString file);
  // Stores a guide read into memory under its address.
  QCoro::Task<void> saveGuide(QString url, XmltvData data);
  // Removes what refreshes that failed or were killed left behind: hidden
  // generations (unless a refresh of this repository runs) and working
  // folders whose refresh no longer runs. Run at start and by every
  // refresh; a failure (a disk still full) is logged, and the next run
  // tries again. Then gives the file's free space back to the disk (after
  // an upgrade too). Never fails.
  virtual QCoro::Task<void> removeLeftovers();
  // Gives the database file's free pages back to the disk in short jobs and
  // truncates its log; a failure is logged. Never fails.
  QCoro::Task<void> returnFreeSpace();

  // Prefix of the per-refresh working folders. A refresh holds the lock
  // file kWorkFolderLock in its folder; a folder whose lock no running
  // process holds is removed at once, one without a lock once nothing in it
  // has changed for an hour.
  static constexpr char kWorkFolderPrefix[] = "solvane-guide-";
  static constexpr char kWorkFolderLock[] = "refresh.lock";

 private:
  struct Pass;
  static QCoro::Task<void> worker(EpgRepository *self, std::shared_ptr<Pass> pass);
  // Download, read and store of one address; false when any of them failed.
  enum class Outcome { stored, failed, diskFull };
  QCoro::Task<Outcome> fetchAndStore(QString url, QString file, QDateTime windowStart, QDateTime windowEnd);

  QString workRoot() const;

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<HttpClient> client_;
  QString tempRoot_;
  EpgRepositoryOptions options_;
  int passes_ = 0;  // refreshes storing guides now
};

}  // namespace solvane
