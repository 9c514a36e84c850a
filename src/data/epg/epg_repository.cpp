#include "data/epg/epg_repository.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/epg/epg_stage.h"
#include "data/epg/epg_urls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>

namespace solvane {

namespace {
constexpr std::int64_t kWindowAheadSeconds = 259200;  // 3 days
constexpr std::int64_t kNoCatchupBackSeconds = 6 * 3600;
}  // namespace

EpgRepository::EpgRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client,
                             QString tempRoot)
    : db_(std::move(db)), client_(std::move(client)), tempRoot_(std::move(tempRoot)) {}

EpgRepository::~EpgRepository() = default;

QCoro::Task<QStringList> EpgRepository::guideUrls(QStringList manualUrls) {
  const std::vector<Source> sources = co_await db_->allSources();
  std::map<std::int64_t, QStringList> urlsBySource;
  std::map<std::int64_t, QSet<QString>> countriesBySource;
  for (const Source &s : sources) {
    if (!s.enabled) continue;
    QStringList urls;
    if (s.epgUrls) {
      for (const QString &part : s.epgUrls->split(u',')) {
        const QString url = part.trimmed();
        if (!url.isEmpty()) urls.append(url);
      }
    }
    urlsBySource[s.id] = urls;
    countriesBySource[s.id];
  }
  // Filled on the database thread; read here once the job is done.
  auto countries = std::make_shared<std::map<std::int64_t, QSet<QString>>>(std::move(countriesBySource));
  QFuture<void> reading = db_->forEachVisibleCountryFields([countries](const Channel &c) {
    const auto it = countries->find(c.sourceId);
    if (it == countries->end()) return;  // enabled since the sources were read
    if (auto code = channelCountry(c)) it->second.insert(*code);
  });
  co_await reading;
  countriesBySource = std::move(*countries);
  co_return selectEpgUrls(countriesBySource, urlsBySource, manualUrls);
}

QCoro::Task<QStringList> EpgRepository::unstoredGuideUrls(QStringList manualUrls) {
  QStringList urls = co_await guideUrls(std::move(manualUrls));
  const QSet<QString> stored = co_await db_->storedEpgSourceUrls();
  urls.removeIf([&stored](const QString &url) { return stored.contains(url); });
  co_return urls;
}

QCoro::Task<void> EpgRepository::download(QString url, QString file) {
  HttpRequest request;
  request.url = QUrl(url);
  request.receiveTimeout = std::chrono::seconds(60);
  request.acceptStatus = [](int status) { return status >= 200 && status <= 299; };
  co_await client_->download(std::move(request), file);
}

QCoro::Task<void> EpgRepository::saveGuide(QString url, XmltvData data) {
  std::vector<EpgChannelsCompanion> channels;
  channels.reserve(data.channels.size());
  for (const XmltvChannel &c : data.channels) {
    channels.push_back(EpgChannelsCompanion::insert(
        c.id, c.displayNames.isEmpty() ? c.id : c.displayNames.join(u'\n'), url, OptText(c.icon)));
  }
  std::vector<EpgProgramsCompanion> programmes;
  programmes.reserve(data.programmes.size());
  for (const XmltvProgramme &p : data.programmes) {
    programmes.push_back(EpgProgramsCompanion::insert(p.channelId, p.start, p.stop, p.title, url,
                                                      OptText(p.subTitle), OptText(p.description),
                                                      OptText(p.category)));
  }
  co_await db_->replaceEpgSource(url, std::move(channels), std::move(programmes));
}

QCoro::Task<EpgRefreshResult> EpgRepository::refresh(QStringList manualUrls) {
  const QStringList urls = co_await guideUrls(std::move(manualUrls));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const std::int64_t days = std::clamp<std::int64_t>(co_await db_->maxCatchupDays(), 0, 7);
  const QDateTime windowStart =
      days == 0 ? now.addSecs(-kNoCatchupBackSeconds) : now.addSecs(-days * 24 * 3600);
  const QDateTime windowEnd = now.addSecs(kWindowAheadSeconds);

  const QString root = tempRoot_.isEmpty() ? paths::tempDir() : tempRoot_;
  QDir().mkpath(root);
  // Made with owner-only permissions under a random name.
  QTemporaryDir work(QDir(root).filePath(QStringLiteral("solvane-guide-XXXXXX")));
  if (!work.isValid())
    throw XmltvError(QStringLiteral("no working folder for the guide: %1").arg(work.errorString()));

  EpgRefreshResult result;
  for (qsizetype i = 0; i < urls.size(); ++i) {
    const QString &url = urls.at(i);
    const QString file = work.filePath(QStringLiteral("epg_%1.xml").arg(i));
    const QString stage = work.filePath(QStringLiteral("epg_%1.stage").arg(i));
    bool stored = false;
    try {
      co_await download(url, file);
      const StagedGuide staged = co_await stageXmltvFileInIsolate(file, windowStart, windowEnd, stage);
      co_await db_->replaceEpgSourceFromStage(url, staged.path);
      stored = true;
    } catch (...) {
      stored = false;
    }
    (stored ? result.ok : result.failed).append(url);
    QFile::remove(file);
    QFile::remove(stage);
  }
  co_await db_->cleanupEpg(windowStart, urls);
  co_return result;
}

}  // namespace solvane
