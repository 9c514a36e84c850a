/*
 * Turns a failed caption start into a one-line error text and a coarse cause, which is found by
 * rethrowing the stored exception and looking at its type.
 */
#include "domain/captions/caption_state.h"

#include "core/http/http_client.h"

#include <QRegularExpression>

namespace solvane {

QString captionErrorText(const QString &stage, const QString &description) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QString flat = description;
  // Flattened before the cut, so the 140 characters count the blanks already merged.
  flat.replace(space, QStringLiteral(" "));
  return stage + QStringLiteral(": ") + flat.left(140);
}

CaptionFailure captionFailureOf(const QString &stage, const std::exception_ptr &failure) {
  if (stage != QLatin1String("model")) return CaptionFailure::engine;
  try {
    // Rethrowing a null pointer is undefined, so a model failure without an exception skips this
    // and ends as download.
    if (failure) std::rethrow_exception(failure);
  } catch (const HttpException &e) {
    switch (e.kind()) {
      case HttpErrorKind::network:
      case HttpErrorKind::timeout:
      case HttpErrorKind::totalTimeout:
      case HttpErrorKind::tooSlow: return CaptionFailure::connection;
      default: break;
    }
  } catch (...) {  // any other failure of the model step
  }
  return CaptionFailure::download;
}

}  // namespace solvane
