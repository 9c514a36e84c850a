#pragma once

#include <QString>
#include <QTemporaryDir>

namespace solvane::test {

// A fresh temporary folder that is removed with the object.
class TempDir {
 public:
  TempDir() { dir_.setAutoRemove(true); }
  [[nodiscard]] QString path() const { return dir_.path(); }
  [[nodiscard]] QString file(const QString &name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

}  // namespace solvane::test
