/*
 * Derives a model's download address and file paths from the one name speechModelName() gives it,
 * so that name ties the preference, the archive and the folder together.
 */
#include "data/speech/speech_model.h"

#include <QDir>

namespace solvane {

QString speechModelName(SpeechModel model) {
  return model == SpeechModel::base ? QStringLiteral("base") : QStringLiteral("tiny");
}

SpeechModel speechModelFromName(const QString &name) {
  return name == QLatin1String("base") ? SpeechModel::base : SpeechModel::tiny;
}

int speechModelSizeMb(SpeechModel model) { return model == SpeechModel::base ? 208 : 116; }

QUrl defaultSpeechModelRelease() {
  return QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"));
}

// resolved() replaces what follows the last slash, so `release` must end in one, or its last
// folder would be lost.
QUrl archiveUrl(SpeechModel model, const QUrl &release) {
  return release.resolved(QUrl(QStringLiteral("sherpa-onnx-whisper-%1.tar.bz2").arg(speechModelName(model))));
}

QMap<QString, QString> SpeechModelFiles::toMap() const {
  return {{QStringLiteral("encoder"), encoder},
          {QStringLiteral("decoder"), decoder},
          {QStringLiteral("tokens"), tokens},
          {QStringLiteral("vad"), vad}};
}

SpeechModelFiles SpeechModelFiles::fromMap(const QMap<QString, QString> &map) {
  return {map.value(QStringLiteral("encoder")), map.value(QStringLiteral("decoder")),
          map.value(QStringLiteral("tokens")), map.value(QStringLiteral("vad"))};
}

// For tiny below "/m" this gives "/m/tiny/tiny-tokens.txt" and "/m/silero_vad.onnx". The names in
// the model's own folder must match those unpackSpeechModel() keeps; the last file is shared by
// the models.
SpeechModelFiles speechFilesIn(const QString &folder, SpeechModel model) {
  const QString name = speechModelName(model);
  const QDir root(folder);
  const QDir dir(root.filePath(name));
  return {dir.filePath(name + QStringLiteral("-encoder.int8.onnx")),
          dir.filePath(name + QStringLiteral("-decoder.int8.onnx")),
          dir.filePath(name + QStringLiteral("-tokens.txt")),
          root.filePath(QStringLiteral("silero_vad.onnx"))};
}

}  // namespace solvane
