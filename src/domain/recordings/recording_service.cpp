/*
 * Drives a recording engine from a 2 s timer and forwards job changes to it. init resolves the
 * folder, builds the engine on a JobStore there and starts the timer; a repeated call returns
 * early. dispose stops only the timer, so the engine stays reachable.
 */
#include "domain/recordings/recording_service.h"

#include "core/app_paths.h"
#include "core/error.h"
#include "domain/recordings/recordings_lists.h"

#include <QDir>

#include <chrono>

namespace solvane {

QString recordingsDir(const std::optional<QString> &chosen) {
  const QString dir =
      chosen && !chosen->isEmpty() ? *chosen : QDir(paths::appSupportDir()).filePath("Recordings");
  if (!QDir().mkpath(dir)) throw Error(QStringLiteral("cannot create the recordings folder %1").arg(dir));
  return dir;
}

RecordingService::RecordingService(std::function<QString()> folder) : folder_(std::move(folder)) {}

RecordingService::~RecordingService() = default;

QCoro::Task<void> RecordingService::init() {
  if (engine_) co_return;
  const QString dir = folder_ ? folder_() : recordingsDir(std::nullopt);
  engine_ = std::make_unique<RecordingEngine>(JobStore(dir));
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(std::chrono::seconds(2));
  // The engine is the context object, so the connection ends with it and the raw pointer is not
  // used afterwards.
  QObject::connect(timer_.get(), &QTimer::timeout, engine_.get(), [e = engine_.get()] { e->tick(); });
  timer_->start();
  // The first timeout comes only after 2 s; this tick handles loaded jobs now.
  engine_->tick();
  co_return;
}

void RecordingService::add(RecordingJob job) {
  if (engine_) engine_->add(std::move(job));
}

void RecordingService::stop(const QString &id) {
  if (engine_) engine_->stop(id);
}

void RecordingService::remove(const QString &id) {
  if (engine_) engine_->remove(id);
}

void RecordingService::dispose() {
  if (timer_) timer_->stop();
}

const Provider<std::shared_ptr<RecordingService>> recordingServiceProvider(
    "recordingServiceProvider", [](Ref &ref) {
      // The scope holds this service, so it outlives it.
      ProviderScope *scope = &ref.scope();
      // Reading inside the lambda takes the folder set when init calls it; a later choice does not
      // move a running engine.
      return std::make_shared<RecordingService>(
          [scope] { return recordingsDir(*scope->read(recordingsDirProvider)); });
    });

}  // namespace solvane
