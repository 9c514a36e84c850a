/*
 * Flattens a description before cutting it, so the 140 characters are counted after white space
 * collapses and exclude the stage prefix.
 */
#include "features/captions/state/caption_state.h"

#include <QRegularExpression>

namespace solvane {

QString captionErrorText(const QString &stage, const QString &description) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QString flat = description;
  flat.replace(space, QStringLiteral(" "));
  return stage + QStringLiteral(": ") + flat.left(140);
}

}  // namespace solvane
