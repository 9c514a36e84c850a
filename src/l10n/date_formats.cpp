/*
 * Turns a moment into text laid out the way an interface language writes it. formatSkeleton moves
 * the moment to local time with Qt, gets the cached ICU formatter for that language and skeleton,
 * and copies its output into a QString; hmText and timeRangeText both go through it. The cache is
 * a static map without a lock, so calls must stay on one thread.
 */
#include "l10n/date_formats.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace solvane {

namespace {

// One formatter per language and skeleton, made on first use (user-interface
// thread only). It formats wall-clock fields in GMT, so the local zone is
// Qt's alone and a change of TZ while running is followed.
const icu::SimpleDateFormat *formatter(Language language, const char16_t *skeleton) {
  static std::map<std::pair<int, std::u16string>, std::unique_ptr<icu::SimpleDateFormat>> cache;
  const auto key = std::make_pair(static_cast<int>(language), std::u16string(skeleton));
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();
  const QByteArray name = languageCode(language).toLatin1() + "@numbers=latn";
  const icu::Locale locale(name.constData());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // A failure here or below leaves the cache untouched, so the next call for the same key tries
  // again.
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return nullptr;
  auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  fmt->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
  return cache.emplace(key, std::move(fmt)).first->second.get();
}

}  // namespace

QString formatSkeleton(Language language, const char16_t *skeleton, const QDateTime &t) {
  const QDateTime local = t.toLocalTime();
  const icu::SimpleDateFormat *fmt = formatter(language, skeleton);
  if (fmt == nullptr) return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  // Relabels the local clock reading as UTC without converting it: 14:30 local becomes 14:30 UTC,
  // which the GMT formatter prints as 14:30 again.
  const QDateTime wall(local.date(), local.time(), Qt::UTC);
  icu::UnicodeString out;
  fmt->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString hmText(Language language, const QDateTime &time) { return formatSkeleton(language, u"Hm", time); }

// Each end is formatted alone, so a range across midnight reads like 23:30–00:15, with no date.
QString timeRangeText(Language language, const QDateTime &start, const QDateTime &stop) {
  return hmText(language, start) + QChar(0x2013) + hmText(language, stop);
}

}  // namespace solvane
