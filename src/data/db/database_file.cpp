#include "data/db/database_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace solvane {
namespace {

constexpr const char *kBeside[] = {"-wal", "-shm"};

bool taken(const QString &base) {
  if (QFileInfo::exists(base)) return true;
  for (const char *ending : kBeside)
    if (QFileInfo::exists(base + QLatin1String(ending))) return true;
  return false;
}

// rename(2), which moves a folder as well as a file and says why it failed.
QString renamed(const QString &from, const QString &to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return {};
  return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

MovedAside moveDatabaseAside(const QString &path, const QDateTime &now) {
  MovedAside result;
  const QString stem = path + QStringLiteral(".broken-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = stem;
  for (int n = 2; taken(target); ++n) target = stem + QLatin1Char('-') + QString::number(n);
  // The log first: were it left behind, a new file at the old name would
  // take its pages for its own. A step that fails puts back the moved ones.
  std::vector<std::pair<QString, QString>> moved;
  const auto undo = [&moved] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)renamed(it->second, it->first);
  };
  std::vector<std::pair<QString, QString>> steps;
  for (const char *ending : kBeside)
    steps.emplace_back(path + QLatin1String(ending), target + QLatin1String(ending));
  steps.emplace_back(path, target);
  for (const auto &[from, to] : steps) {
    if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink()) continue;
    if (QString error = renamed(from, to); !error.isEmpty()) {
      undo();
      result.error = error;
      return result;
    }
    moved.emplace_back(from, to);
  }
  result.moved = true;
  result.newPath = target;
  return result;
}

}  // namespace solvane
