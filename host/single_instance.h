#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace solvane::host {

// One running copy of the program per profile folder. The first start holds
// a lock file in the folder (its process id in it: a lock left by a killed
// copy counts as free) and listens on a local socket named for the folder; a
// later start asks it to raise its window and ends.
class SingleInstance : public QObject {
 public:
  enum class Claim {
    Claimed,     // this copy runs the profile
    HandedOver,  // the running copy raised its window; this one ends
    NoAnswer,    // another copy holds the profile but did not answer
    Unavailable  // the lock cannot be taken at all (folder not writable): run unguarded
  };

  // `raise` runs on this thread when a later start asks for the window.
  static Claim claim(const QString &profileDir, std::function<void()> raise,
                     std::unique_ptr<SingleInstance> &held);

  // The socket name for a profile folder (the same for every start on it).
  static QString socketName(const QString &profileDir);

  ~SingleInstance() override;

 private:
  SingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> raise);
  bool listen(const QString &name);
  void answer(QLocalSocket *socket);

  std::unique_ptr<QLockFile> lock_;
  std::function<void()> raise_;
  QLocalServer server_;
};

}  // namespace solvane::host
