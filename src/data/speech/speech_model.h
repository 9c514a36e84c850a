#pragma once

// The recogniser's model sizes and the set of file paths the speech worker
// loads.

#include <QMap>
#include <QString>
#include <QUrl>

namespace solvane {

enum class SpeechModel { tiny, base };

// "tiny" or "base": the preference value and the prefix of the model's files.
[[nodiscard]] QString speechModelName(SpeechModel model);
// The member of that name; tiny for any other text.
[[nodiscard]] SpeechModel speechModelFromName(const QString &name);
// Approximate download size in megabytes.
[[nodiscard]] int speechModelSizeMb(SpeechModel model);

// The public release of ready-made models that both downloads come from.
[[nodiscard]] QUrl defaultSpeechModelRelease();
// `release` + "sherpa-onnx-whisper-" + name + ".tar.bz2".
[[nodiscard]] QUrl archiveUrl(SpeechModel model, const QUrl &release = defaultSpeechModelRelease());

struct SpeechModelFiles {
  QString encoder;
  QString decoder;
  QString tokens;
  QString vad;

  // Exactly the keys "encoder", "decoder", "tokens" and "vad".
  [[nodiscard]] QMap<QString, QString> toMap() const;
  [[nodiscard]] static SpeechModelFiles fromMap(const QMap<QString, QString> &map);
  friend bool operator==(const SpeechModelFiles &, const SpeechModelFiles &) = default;
};

// Where the files of `model` live below `folder`; path arithmetic only.
[[nodiscard]] SpeechModelFiles speechFilesIn(const QString &folder, SpeechModel model);

}  // namespace solvane
