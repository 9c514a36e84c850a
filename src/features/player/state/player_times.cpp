/*
 * Formats times of day as hours and minutes in the pattern of a given language, singly or as a
 * range. ICU formatters are cached per language, and a plain Qt format steps in when ICU fails.
 */
#include "features/player/state/player_times.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace solvane {

namespace {

// One format per language, made on first use (user-interface thread only).
const icu::SimpleDateFormat *hmFormat(Language language) {
  static std::unique_ptr<icu::SimpleDateFormat> formats[4];
  // The enum value is the index, so a fifth language needs a larger array.
  auto &slot = formats[static_cast<int>(language)];
  if (slot) return slot.get();
  // The suffix forces Latin digits in every language.
  const QByteArray name = languageCode(language).toLatin1() + "@numbers=latn";
  const icu::Locale locale(name.constData());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString(u"Hm"), status);
  if (U_FAILURE(status)) return nullptr;
  auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  // Stored only after every check passed, so a failure is retried on the next call.
  slot = std::move(fmt);
  return slot.get();
}

}  // namespace

QString hmText(Language language, const QDateTime &time) {
  const icu::SimpleDateFormat *fmt = hmFormat(language);
  if (!fmt) return time.toLocalTime().toString(QStringLiteral("HH:mm"));
  icu::UnicodeString out;
  fmt->format(static_cast<UDate>(time.toMSecsSinceEpoch()), out);
  // The length is passed because ICU's buffer need not be null-terminated.
  return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString timeRangeText(Language language, const QDateTime &start, const QDateTime &stop) {
  return hmText(language, start) + QChar(0x2013) + hmText(language, stop);
}

}  // namespace solvane
