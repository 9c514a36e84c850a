#pragma once

// The update controller of the program's provider scope for the update
// dialog: the offered update, the download and the last failure.

#include "domain/graph/provider_controller.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcoroqmltask.h>

namespace solvane {

struct UpdateState;

class UpdateOffer : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString versionName READ versionName NOTIFY changed)
  // A download runs (the state has a progress).
  Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
  Q_PROPERTY(int progress READ progress NOTIFY changed)
  // The last install failed.
  Q_PROPERTY(bool installFailed READ installFailed NOTIFY changed)
  // It failed because the download did not match its checksum.
  Q_PROPERTY(bool damaged READ damaged NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit UpdateOffer(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] QString versionName() const;
  [[nodiscard]] bool downloading() const;
  [[nodiscard]] int progress() const;
  [[nodiscard]] bool installFailed() const;
  [[nodiscard]] bool damaged() const;
  Q_INVOKABLE QString notesFor(const QString &languageCode) const;

  // Completes when the install failed; on success the program ends.
  Q_INVOKABLE QCoro::QmlTask install();
  // "Later".
  Q_INVOKABLE void skip();

 signals:
  void changed();

 protected:
  void update() override { emit changed(); }

 private:
  [[nodiscard]] std::shared_ptr<const UpdateState> current() const;

  mutable bool failureLogged_ = false;
};

}  // namespace solvane
