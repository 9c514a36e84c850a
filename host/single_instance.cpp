/*
 * Lets one running copy own a profile folder and makes later starts bring its window forward
 * instead. A lock file in the folder decides who owns it, and a local socket named after the
 * folder carries the request. The owner listens and answers "raise" with "raised" from its event
 * loop, while a later start blocks in claim until it has that answer or its time is up. The lock
 * must be held before listening, because listening first removes any socket of the same name.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

#include "core/app_log.h"

namespace solvane::host {
namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// The running copy may still be starting (its socket not yet listening).
constexpr int kHandOverMs = 10000;

bool askToRaise(const QString &name) {
  // One deadline covers all attempts. Each connection attempt waits at most 1000 ms, and a failed
  // one is followed by a pause of 100 ms.
  const QDeadlineTimer deadline(kHandOverMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
      socket.write(kRaise);
      socket.flush();
      // The reply may arrive in pieces, so this waits for all 7 bytes of "raised" and its line
      // end.
      while (socket.bytesAvailable() < qint64(sizeof(kRaised) - 1) && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
      }
      if (socket.readLine().startsWith("raised")) return true;
    } else {
      QThread::msleep(100);
    }
  }
  return false;
}

}  // namespace

QString SingleInstance::socketName(const QString &profileDir) {
  // The path is made absolute first, so a relative and an absolute spelling of the folder give the
  // same name. Its length is fixed: 8 characters of prefix and 24 hex digits.
  const QByteArray folder = QFileInfo(profileDir).absoluteFilePath().toUtf8();
  return QStringLiteral("solvane-") +
         QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::Claim SingleInstance::claim(const QString &profileDir, std::function<void()> raise,
                                            std::unique_ptr<SingleInstance> &held) {
  // The lock file lies in this folder, so the folder has to exist first.
  QDir().mkpath(profileDir);
  auto lock = std::make_unique<QLockFile>(QDir(profileDir).filePath(QStringLiteral("tovin.lock")));
  // Never stale by age: only a lock whose process is gone is free.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    // Only LockFailedError means that another process holds the lock; other errors, such as
    // missing permission, say nothing about a running copy.
    if (lock->error() != QLockFile::LockFailedError) return Claim::Unavailable;
    return askToRaise(socketName(profileDir)) ? Claim::HandedOver : Claim::NoAnswer;
  }
  held.reset(new SingleInstance(std::move(lock), std::move(raise)));
  // A failure to listen is only logged: the lock is held, so the claim stands.
  if (!held->listen(socketName(profileDir)))
    AppLog::write(QStringLiteral("host: a later start cannot reach this one: ") +
                  held->server_.errorString());
  return Claim::Claimed;
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> raise)
    : lock_(std::move(lock)), raise_(std::move(raise)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
      // Data that came before readyRead was connected may give no further signal, so it is handled
      // now.
      if (socket->bytesAvailable() > 0) answer(socket);
    }
  });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const QString &name) {
  // Access rights apply when the socket is created, so they are set before listen.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a killed copy; the lock says none runs.
  QLocalServer::removeServer(name);
  return server_.listen(name);
}

void SingleInstance::answer(QLocalSocket *socket) {
  // An incomplete line stays buffered, and the next readyRead calls this again.
  if (!socket->canReadLine()) {
    // A peer that sends more than a request without ending it is dropped.
    if (socket->bytesAvailable() > 64) socket->abort();
    return;
  }
  if (socket->readLine() != kRaise) {
    socket->abort();
    return;
  }
  // The callback runs before the reply, so the other start hears "raised" only after it has
  // returned.
  if (raise_) raise_();
  AppLog::write(QStringLiteral("host: another start raised the window"));
  socket->write(kRaised);
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace solvane::host
