#pragma once

// The update controller of the program's provider scope for the update
// dialog: the offered update, the download and the last failure.

#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <qcoro/qcoroqmltask.h>

namespace solvane {

class UpdateOffer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString versionName READ versionName NOTIFY changed)
  // A download runs (the state has a progress).
  Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
  Q_PROPERTY(int progress READ progress NOTIFY changed)
  // The last install failed.
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // It failed because the download did not match its checksum.
  Q_PROPERTY(bool damaged READ damaged NOTIFY changed)

 public:
  explicit UpdateOffer(QObject *parent = nullptr);

  [[nodiscard]] QString versionName() const;
  [[nodiscard]] bool downloading() const;
  [[nodiscard]] int progress() const;
  [[nodiscard]] bool failed() const;
  [[nodiscard]] bool damaged() const;
  Q_INVOKABLE QString notesFor(const QString &languageCode) const;

  // Completes when the install failed; on success the program ends.
  Q_INVOKABLE QCoro::QmlTask install();
  // "Later".
  Q_INVOKABLE void skip();

 signals:
  void changed();

 private:
  Subscription subscription_;
};

}  // namespace solvane
