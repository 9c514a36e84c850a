/*
 * Rethrows a stored exception to learn its type, as an exception_ptr cannot be inspected directly;
 * what() is read as UTF-8.
 */
#include "core/error.h"

namespace solvane {

QString describe(const std::exception_ptr &failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString describeCurrent() { return describe(std::current_exception()); }

}  // namespace solvane
