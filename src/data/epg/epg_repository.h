#pragma once

// One guide refresh: choose the addresses, download each to its working file
// "epg_<position>.xml" in a folder private to this refresh, read it on a
// worker into a staging file, swap it into the database in one short
// transaction per address, then drop what lies before the window and what
// belongs to addresses no longer chosen. A failing address keeps its rows.

#include "data/epg/xmltv_parser.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace solvane {

class AppDatabase;
class HttpClient;

struct EpgRefreshResult {
  QStringList ok;      // downloaded, read and stored, in processing order
  QStringList failed;  // in processing order
};

class EpgRepository {
 public:
  // `tempRoot` holds the per-refresh working folders (the platform's
  // temporary folder when empty).
  EpgRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client, QString tempRoot = {});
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
  // One GET into `file`: 60 s receive time-out, statuses 200 to 299 only.
  QCoro::Task<void> download(QString url, QString file);
  // Stores a guide read into memory under its address.
  QCoro::Task<void> saveGuide(QString url, XmltvData data);

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<HttpClient> client_;
  QString tempRoot_;
};

}  // namespace solvane
