/*
 * Reduces raw recogniser text to a caption in passes whose order matters: "[Music] Thank you."
 * matches the phrase list only once its brackets are gone. A stock phrase is dropped only when it
 * is the whole text, and repeats are sought last, within this one text.
 */
#include "data/speech/worker/clean_caption.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace solvane {

std::optional<QString> cleanCaption(const QString &raw) {
  QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;

  static const QRegularExpression bracketed(QStringLiteral("[\\[(][^\\])]*[\\])]"));
  text = text.remove(bracketed).trimmed();
  if (text.isEmpty()) return std::nullopt;

  static const QStringList noise{
      QStringLiteral("you"),
      QStringLiteral("thank you"),
      QStringLiteral("thank you."),
      QStringLiteral("thanks for watching!"),
      QStringLiteral("thanks for watching."),
      QStringLiteral("thank you for watching!"),
      QStringLiteral("thank you for watching."),
      QStringLiteral("please subscribe."),
      QStringLiteral("bye."),
      QStringLiteral("."),
      QStringLiteral("..."),
      QStringLiteral("\u266A"),
  };
  if (noise.contains(text.toLower())) return std::nullopt;

  // The lookbehind leaves the punctuation on its piece: "No, no, yes." splits into "No,", "no,"
  // and "yes.", and the case-blind comparison drops the second, giving "No, yes."
  static const QRegularExpression sentenceGap(QStringLiteral("(?<=[,.!?])\\s+"));
  QStringList kept;
  for (const QString &piece : text.split(sentenceGap, Qt::SkipEmptyParts)) {
    const bool seen = std::any_of(kept.cbegin(), kept.cend(), [&](const QString &k) {
      return k.compare(piece, Qt::CaseInsensitive) == 0;
    });
    if (!seen) kept << piece;
  }
  const QString joined = kept.join(u' ').trimmed();
  if (joined.isEmpty()) return std::nullopt;
  return joined;
}

}  // namespace solvane
