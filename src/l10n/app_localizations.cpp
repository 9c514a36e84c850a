/*
 * Finds a message by key and language and formats it with ICU. The embedded JSON files are read
 * once, on first use, into a catalogue; a pattern is compiled when first asked for and then cached
 * per language. Before that, prepare() rewrites number places to plain digits and notes which
 * arguments must arrive as numbers, and format() converts its values by those names. Problems in
 * files and patterns are logged, not thrown, and format() then shows the raw text or the key. The
 * locale functions reduce system and settings codes to a supported language.
 */
#include "l10n/app_localizations.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <unicode/fmtable.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

namespace solvane {
namespace {

Q_LOGGING_CATEGORY(lcL10n, "solvane.l10n")

icu::UnicodeString toIcu(const QString &s) {
  return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString &s) {
  return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Where `#` and plain `{count}` would show a number, the locale's default
// number format would add grouping ("1,500") and, for some locales, native
// digits. Numbers are shown as plain Western digits instead, so such places
// are rewritten to an explicit number argument without grouping.
const icu::UnicodeString &plainNumberStyle() {
  // Continues an opened "{name": after "{count" the result reads "{count, number, ::group-off
  // latin}".
  static const icu::UnicodeString style(u", number, ::group-off latin}");
  return style;
}

struct Prepared {
  icu::UnicodeString pattern;
  QSet<QString> numericNames;  // arguments that a plural or number format reads
};

// Works in two passes: the first collects the places, the second replaces them. The order matters
// because a plain {count} may stand before the plural that makes count numeric. A pattern that
// does not parse comes back unchanged, with no numeric names.
Prepared prepare(const QString &text) {
  Prepared out{toIcu(text), {}};
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  icu::MessagePattern mp(out.pattern, &parseError, status);
  if (U_FAILURE(status)) return out;  // reported when the formatter is built

  struct Range {
    int32_t start, limit;
    icu::UnicodeString name;
    bool plainHash;  // `#` shows the number itself (no offset)
  };
  std::vector<Range> plurals;
  std::vector<Range> simples;
  std::vector<int32_t> hashes;
  const int32_t count = mp.countParts();
  for (int32_t i = 0; i < count; ++i) {
    const icu::MessagePattern::Part &part = mp.getPart(i);
    if (part.getType() == UMSGPAT_PART_TYPE_REPLACE_NUMBER) {
      hashes.push_back(part.getIndex());
      continue;
    }
    if (part.getType() != UMSGPAT_PART_TYPE_ARG_START || i + 1 >= count) continue;
    const icu::MessagePattern::Part &namePart = mp.getPart(i + 1);
    // Only named arguments are handled; a numbered one such as {0} stays as written.
    if (namePart.getType() != UMSGPAT_PART_TYPE_ARG_NAME) continue;
    const icu::UnicodeString name = mp.getSubstring(namePart);
    const int32_t limit = mp.getPart(mp.getLimitPartIndex(i)).getLimit();
    switch (part.getArgType()) {
      case UMSGPAT_ARG_TYPE_PLURAL:
      case UMSGPAT_ARG_TYPE_SELECTORDINAL:
        // With an offset, `#` shows the value minus that offset, so putting the plain argument
        // there would show another number; such a `#` is left to ICU.
        plurals.push_back({part.getIndex(), limit, name, mp.getPluralOffset(i) == 0});
        out.numericNames.insert(fromIcu(name));
        break;
      case UMSGPAT_ARG_TYPE_SIMPLE:
        // The parts of a simple argument run start, name, type, so i + 2 is the type. A date, for
        // example, does not make its argument numeric.
        if (mp.getSubstring(mp.getPart(i + 2)) == u"number") out.numericNames.insert(fromIcu(name));
        break;
      case UMSGPAT_ARG_TYPE_NONE: simples.push_back({part.getIndex(), limit, name, false}); break;
      default: break;
    }
  }

  struct Replacement {
    int32_t start, length;
    icu::UnicodeString name;
  };
  std::vector<Replacement> replacements;
  for (int32_t at : hashes) {
    // With nested plurals, `#` belongs to the innermost one around it: of the ranges that contain
    // it, the one that starts last.
    const Range *inner = nullptr;
    for (const Range &r : plurals) {
      if (r.start < at && at < r.limit && (!inner || r.start > inner->start)) inner = &r;
    }
    if (inner && inner->plainHash) replacements.push_back({at, 1, inner->name});
  }
  for (const Range &r : simples) {
    // A {name} that no plural or number format reads stays as it is, since toFormattable passes
    // its value as finished text.
    if (out.numericNames.contains(fromIcu(r.name))) {
      replacements.push_back({r.start, r.limit - r.start, r.name});
    }
  }
  // Replacing from the back keeps the remaining offsets valid. In "{count} of {count, plural,
  // other{#}}" the `#` at 33 goes first, then the seven characters at 0.
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement &a, const Replacement &b) { return a.start > b.start; });
  for (const Replacement &r : replacements) {
    icu::UnicodeString arg(u"{");
    arg += r.name;
    arg += plainNumberStyle();
    out.pattern.replace(r.start, r.length, arg);
  }
  return out;
}

icu::Locale icuLocale(Language language) {
  return icu::Locale(languageCode(language).toLatin1().constData());
}

QString parseErrorText(UErrorCode status, const UParseError &pe) {
  return QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(pe.offset);
}

// raw is the untouched text, which format() shows when the formatter is null or fails.
struct Compiled {
  std::unique_ptr<icu::MessageFormat> format;  // null when the pattern is broken
  QSet<QString> numericNames;
  QString raw;
};

struct Catalog {
  l10n::MessageTable table;
  QHash<QString, std::size_t> index;  // key -> entry
  // Indexed by the value of Language, so its enumerators must stay within 0 to 3.
  std::array<QHash<QString, std::shared_ptr<const Compiled>>, 4> compiled;
};

const QString &textOf(const l10n::MessageEntry &e, Language language) {
  switch (language) {
    case Language::ar: return e.ar;
    case Language::en: return e.en;
    case Language::he: return e.he;
    case Language::ru: return e.ru;
  }
  return e.en;
}

Catalog loadCatalog() {
  Catalog c;
  QStringList files;
  QDirIterator it(QStringLiteral(":/solvane/l10n/messages"), {QStringLiteral("*.json")}, QDir::Files);
  while (it.hasNext()) files << it.next();
  // QDirIterator promises no order; sorting makes the file that comes first by name win when two
  // define the same key.
  files.sort();
  if (files.isEmpty()) c.table.loadProblems << QStringLiteral("no message files are embedded");
  for (const QString &path : files) {
    const QString name = path.section(QLatin1Char('/'), -1);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      c.table.loadProblems << name + QStringLiteral(": cannot be read");
      continue;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      c.table.loadProblems << name + QStringLiteral(": not a JSON object: ") + err.errorString();
      continue;
    }
    const QJsonObject obj = doc.object();
    for (auto i = obj.begin(); i != obj.end(); ++i) {
      if (c.index.contains(i.key())) {
        c.table.loadProblems << name + QStringLiteral(": duplicate key ") + i.key();
        continue;
      }
      if (!i.value().isObject()) {
        c.table.loadProblems << name + QStringLiteral(": ") + i.key() + QStringLiteral(" is not an object");
        continue;
      }
      const QJsonObject texts = i.value().toObject();
      for (const QString &field : texts.keys()) {
        // The field must be the exact code: "iw" and "en-US" both lead to a supported language,
        // yet both are reported. The entry is still loaded.
        if (!supportedLanguage(field) || languageCode(*supportedLanguage(field)) != field) {
          c.table.loadProblems << name + QStringLiteral(": ") + i.key() +
                                      QStringLiteral(" has an unknown language \"") + field +
                                      QLatin1Char('"');
        }
      }
      l10n::MessageEntry e{i.key(), name, {}, {}, {}, {}};
      // A language left out is not reported here and its text stays empty; a value of another kind
      // is reported and also read as empty.
      for (Language lang : kSupportedLanguages) {
        const QJsonValue v = texts.value(languageCode(lang));
        if (!v.isUndefined() && !v.isString()) {
          c.table.loadProblems << name + QStringLiteral(": ") + i.key() + QLatin1Char('.') +
                                      languageCode(lang) + QStringLiteral(" is not a string");
        }
      }
      e.ar = texts.value(QStringLiteral("ar")).toString();
      e.en = texts.value(QStringLiteral("en")).toString();
      e.he = texts.value(QStringLiteral("he")).toString();
      e.ru = texts.value(QStringLiteral("ru")).toString();
      // Taken before push_back, the size is the position the entry is about to get.
      c.index.insert(e.key, c.table.entries.size());
      c.table.entries.push_back(std::move(e));
    }
  }
  for (const QString &p : c.table.loadProblems) qCWarning(lcL10n) << p;
  return c;
}

// Not const because compiled() fills the caches later. The static object never moves, so a
// reference into it, such as the one messageTable() returns, stays valid.
Catalog &catalog() {
  static Catalog c = loadCatalog();
  return c;
}

// Null only for an unknown key, which is not cached. A broken pattern is cached with a null
// format, so its warning comes once per key and language, not with every use.
std::shared_ptr<const Compiled> compiled(Language language, const QString &key) {
  Catalog &c = catalog();
  auto &cache = c.compiled[static_cast<std::size_t>(language)];
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const auto found = c.index.constFind(key);
  if (found == c.index.constEnd()) return nullptr;
  auto out = std::make_shared<Compiled>();
  out->raw = textOf(c.table.entries[*found], language);
  Prepared p = prepare(out->raw);
  out->numericNames = std::move(p.numericNames);
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  auto fmt = std::make_unique<icu::MessageFormat>(p.pattern, icuLocale(language), pe, status);
  if (U_SUCCESS(status)) {
    out->format = std::move(fmt);
  } else {
    qCWarning(lcL10n) << "message" << key << languageCode(language)
                      << "does not parse:" << parseErrorText(status, pe);
  }
  cache.insert(key, out);
  return out;
}

// First-strong isolate ... pop directional isolate.
QString isolated(const QString &s) {
  if (s.isEmpty()) return s;
  return QChar(0x2068) + s + QChar(0x2069);
}

// Plural and number formats need a numeric Formattable. Elsewhere a number is passed as text,
// because ICU would write a bare number in the locale's own format. Only real text is isolated.
icu::Formattable toFormattable(const QVariant &v, bool numeric, bool isolate) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      if (numeric) return icu::Formattable(static_cast<int64_t>(v.toLongLong()));
      return icu::Formattable(toIcu(QString::number(v.toLongLong())));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      if (numeric) return icu::Formattable(static_cast<int64_t>(v.toULongLong()));
      return icu::Formattable(toIcu(QString::number(v.toULongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
      if (numeric) return icu::Formattable(v.toDouble());
      return icu::Formattable(toIcu(QString::number(v.toDouble())));
    default: break;
  }
  const QString s = v.toString();
  if (numeric) {
    // Digits held in a string still count: "5" becomes the integer 5 and "2.5" a double. Other
    // text falls through and is passed as text.
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (ok) return icu::Formattable(static_cast<int64_t>(n));
    const double d = s.toDouble(&ok);
    if (ok) return icu::Formattable(d);
  }
  return icu::Formattable(toIcu(isolate ? isolated(s) : s));
}

}  // namespace

// The codes also serve as the language fields of the message files and as ICU locale names, so
// they must match both.
QString languageCode(Language language) {
  switch (language) {
    case Language::ar: return QStringLiteral("ar");
    case Language::en: return QStringLiteral("en");
    case Language::he: return QStringLiteral("he");
    case Language::ru: return QStringLiteral("ru");
  }
  return QStringLiteral("he");
}

// Keeps what precedes the first separator, in lower case, then replaces old codes: "iw_IL" becomes
// "iw" and then "he", "ru_RU.UTF-8" becomes "ru". A code not in the table comes back as it is.
QString canonicalLanguageCode(const QString &locale) {
  QString code = locale.trimmed();
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar ch = code.at(i);
    if (ch == QLatin1Char('_') || ch == QLatin1Char('-') || ch == QLatin1Char('.') ||
        ch == QLatin1Char('@')) {
      code.truncate(i);
      break;
    }
  }
  code = code.toLower();
  static const QHash<QString, QString> replaced = {
      {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  return replaced.value(code, code);
}

std::optional<Language> supportedLanguage(const QString &locale) {
  const QString code = canonicalLanguageCode(locale);
  for (Language lang : kSupportedLanguages) {
    if (languageCode(lang) == code) return lang;
  }
  return std::nullopt;
}

// The caller's order decides and unsupported entries are passed over: "fr-FR", "ru-RU" gives
// Russian.
Language resolveLocale(const QStringList &preferred) {
  for (const QString &p : preferred) {
    if (auto lang = supportedLanguage(p)) return *lang;
  }
  return kFallbackLanguage;
}

Language interfaceLanguage(const std::optional<QString> &localeSetting, const QStringList &deviceLanguages) {
  // A setting that is present decides alone: if unsupported it leads to kFallbackLanguage, not to
  // the device's languages.
  if (localeSetting) return resolveLocale({*localeSetting});
  return resolveLocale(deviceLanguages);
}

UnsupportedLocaleError::UnsupportedLocaleError(const QString &code)
    : Error(QStringLiteral("AppLocalizations cannot load the unsupported locale \"%1\"; supported "
                           "languages are ar, en, he and ru")
                .arg(code)) {}

// One instance per language, built on the first call and kept until the program ends, so callers
// may hold its address.
const AppLocalizations &AppLocalizations::forLanguage(Language language) {
  static const AppLocalizationsAr ar;
  static const AppLocalizationsEn en;
  static const AppLocalizationsHe he;
  static const AppLocalizationsRu ru;
  switch (language) {
    case Language::ar: return ar;
    case Language::en: return en;
    case Language::he: return he;
    case Language::ru: return ru;
  }
  return he;
}

// Wants the exact code; unlike supportedLanguage it does not reduce "he-IL" or "iw" and throws for
// them.
const AppLocalizations &lookupAppLocalizations(const QString &code) {
  for (Language lang : kSupportedLanguages) {
    if (languageCode(lang) == code) return AppLocalizations::forLanguage(lang);
  }
  throw UnsupportedLocaleError(code);
}

bool AppLocalizations::isRtl() const { return language_ == Language::he || language_ == Language::ar; }

bool AppLocalizations::contains(const QString &key) const { return catalog().index.contains(key); }

QString AppLocalizations::text(const QString &key) const { return format(key, {}); }

QString AppLocalizations::format(const QString &key, const QVariantMap &args) const {
  const auto c = compiled(language_, key);
  if (!c) {
    qCWarning(lcL10n) << "unknown message" << key;
    return key;
  }
  if (!c->format) return c->raw;
  // Without arguments, braces or apostrophes ICU would return the text unchanged, so it is
  // skipped. The apostrophe counts because ICU uses it for quoting: two in a row print one.
  if (args.isEmpty() && !c->raw.contains(QLatin1Char('{')) && !c->raw.contains(QLatin1Char('\''))) {
    return c->raw;
  }
  std::vector<icu::UnicodeString> names;
  std::vector<icu::Formattable> values;
  names.reserve(static_cast<std::size_t>(args.size()));
  values.reserve(static_cast<std::size_t>(args.size()));
  for (auto it = args.begin(); it != args.end(); ++it) {
    names.push_back(toIcu(it.key()));
    values.push_back(toFormattable(it.value(), c->numericNames.contains(it.key()), isRtl()));
  }
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  c->format->format(names.data(), values.data(), static_cast<int32_t>(names.size()), out, status);
  if (U_FAILURE(status)) {
    qCWarning(lcL10n) << "message" << key << localeName() << "cannot be formatted:" << u_errorName(status);
    return c->raw;
  }
  return fromIcu(out);
}

// For text placed beside a message by hand. format() already isolates its text arguments in
// right-to-left languages, so passing this result to it would wrap the text twice.
QString AppLocalizations::embedded(const QString &text) const { return isRtl() ? isolated(text) : text; }

QString AppLocalizations::fileFailureReason(FileFailure failure) const {
  switch (failure) {
    case FileFailure::readOnly: return text(QStringLiteral("filesReasonReadOnly"));
    case FileFailure::diskFull: return text(QStringLiteral("filesReasonDiskFull"));
    case FileFailure::noPermission: return text(QStringLiteral("filesReasonNoPermission"));
    case FileFailure::notFound: return text(QStringLiteral("filesReasonNotFound"));
    case FileFailure::other: break;
  }
  return text(QStringLiteral("filesReasonOther"));
}

QString AppLocalizations::everyHours(int n) const {
  return format(QStringLiteral("everyHours"), {{QStringLiteral("count"), n}});
}

QString AppLocalizations::linkCount(int n) const {
  return format(QStringLiteral("linkCount"), {{QStringLiteral("count"), n}});
}

QString AppLocalizations::channelCount(int n) const {
  return format(QStringLiteral("channelCount"), {{QStringLiteral("count"), n}});
}

namespace l10n {

const MessageTable &messageTable() { return catalog().table; }

// Prepares and builds the pattern the way compiled() does, so it judges what format() will use. An
// empty result means that it parsed.
QString patternProblem(const QString &pattern, Language language) {
  const Prepared p = prepare(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  icu::MessageFormat fmt(p.pattern, icuLocale(language), pe, status);
  if (U_FAILURE(status)) return parseErrorText(status, pe);
  return {};
}

// Names come from the pattern as written, including those nested in plural branches, each once and
// sorted. A pattern that does not parse gives an empty list, just like one without named
// arguments.
QStringList argumentNames(const QString &pattern) {
  const icu::UnicodeString text = toIcu(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  icu::MessagePattern mp(text, &pe, status);
  if (U_FAILURE(status)) return {};
  QSet<QString> names;
  for (int32_t i = 0; i < mp.countParts(); ++i) {
    const icu::MessagePattern::Part &part = mp.getPart(i);
    if (part.getType() == UMSGPAT_PART_TYPE_ARG_NAME) names.insert(fromIcu(mp.getSubstring(part)));
  }
  QStringList out(names.begin(), names.end());
  out.sort();
  return out;
}

}  // namespace l10n
}  // namespace solvane
