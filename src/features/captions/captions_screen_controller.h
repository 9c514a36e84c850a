#pragma once

#include "domain/captions/caption_state.h"
#include "domain/graph/provider_controller.h"
#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace solvane {

// What the caption sheet and the caption overlay show of live captions, and
// the sheet's actions. Switching on starts captions on the link the player
// shows at that moment. The operations run on the program's controller, so
// they go on after the sheet has closed.
// The base is named in full so the QML type information can find it.
class CaptionsScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  // "off", "downloading", "preparing", "running" or "error".
  Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
  Q_PROPERTY(bool switchedOn READ switchedOn NOTIFY stateChanged)
  // Whole percent of the download, 0 without a known size.
  Q_PROPERTY(int percent READ percent NOTIFY stateChanged)
  Q_PROPERTY(QString text READ text NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  // Why the last start failed: "connection", "download" or "engine"; empty
  // unless the phase is "error".
  Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
  Q_PROPERTY(bool noAudio READ noAudio NOTIFY stateChanged)
  Q_PROPERTY(QString language READ language NOTIFY choicesChanged)
  Q_PROPERTY(QString model READ model NOTIFY choicesChanged)
  Q_PROPERTY(bool captionRightToLeft READ captionRightToLeft NOTIFY choicesChanged)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit CaptionsScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] QString phase() const;
  // A failed start leaves the switch off.
  [[nodiscard]] bool switchedOn() const {
    return state_.phase != CaptionPhase::off && state_.phase != CaptionPhase::error;
  }
  [[nodiscard]] int percent() const;
  [[nodiscard]] QString text() const { return state_.text.value_or(QString()); }
  [[nodiscard]] QString error() const { return state_.error.value_or(QString()); }
  [[nodiscard]] QString failure() const;
  [[nodiscard]] bool noAudio() const { return state_.noAudio; }
  [[nodiscard]] QString language() const { return language_; }
  [[nodiscard]] QString model() const { return model_; }
  [[nodiscard]] bool captionRightToLeft() const {
    return language_ == QLatin1String("he") || language_ == QLatin1String("ar");
  }

  // The fixed name of a caption language code ("English" for "en"...).
  Q_INVOKABLE static QString languageName(const QString &code);
  // The codes the sheet offers.
  Q_INVOKABLE static QStringList languages();

  Q_INVOKABLE void setSwitchedOn(bool on);
  Q_INVOKABLE void chooseLanguage(const QString &code);
  Q_INVOKABLE void chooseModel(const QString &name);
  // Stops captions, removes the model files, then emits filesDeleted.
  Q_INVOKABLE void deleteFiles();

 signals:
  void stateChanged();
  void choicesChanged();
  void filesDeleted();

 protected:
  void update() override;

 private:
  void readChoices();

  CaptionState state_;
  QString language_ = QStringLiteral("en");
  QString model_ = QStringLiteral("tiny");
};

}  // namespace solvane
