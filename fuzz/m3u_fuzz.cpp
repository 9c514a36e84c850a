// Reads any bytes as a playlist two ways, scanning the bytes and parsing
// their decoded text, and aborts at the first difference between the two or
// at a field that breaks the promises of M3uEntry.
#include "core/white_space.h"
#include "data/m3u/m3u_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace solvane;

namespace {

// Result of one reading: either a playlist, or no playlist and the message of the refusal. On
// success the error stays empty, so two outcomes can be compared by their errors first.
struct Outcome {
  std::optional<M3uPlaylist> playlist;
  QString error;
};

// Only M3uFormatException counts as a refusal; another exception type passes through and ends the
// run as a crash.
template <typename Parse>
Outcome outcomeOf(Parse parse) {
  try {
    return {parse(), {}};
  } catch (const M3uFormatException &e) {
    return {std::nullopt, e.message()};
  }
}

// Aborting is what makes libFuzzer report the input as a crash. The message goes to stderr, which
// is unbuffered, so it is out before the process dies.
[[noreturn]] void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

// The empty test comes first because front() and back() need at least one character. The cap
// counts UTF-8 bytes, not QChars: "é" is one QChar but two bytes.
void checkTrimmed(QStringView s, const char *field) {
  if (s.isEmpty()) fail("empty field", QString::fromLatin1(field));
  if (isRuleSpace(s.front()) || isRuleSpace(s.back()))
    fail("untrimmed field", QString::fromLatin1(field) + u": ["_qs + s.toString() + u']');
  if (s.toUtf8().size() > kM3uMaxTextBytes) fail("field beyond the cap", QString::fromLatin1(field));
}

// Refuses 0x00-0x1F and 0x7F-0x9F, except characters isRuleSpace accepts. Surrogates lie far above
// both ranges, so going through single UTF-16 units is enough.
void checkName(QStringView s, const char *field) {
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if ((u < 0x20 || (u >= 0x7F && u <= 0x9F)) && !isRuleSpace(u))
      fail("control character in a name", QString::fromLatin1(field));
  }
}

// The temporary QString lives until the end of the full expression, so the view stays valid during
// the call.
void checkName(Utf8Text s, const char *field) { checkName(QStringView(s.toString()), field); }

void checkName(const std::optional<Utf8Text> &s, const char *field) {
  if (s) checkName(*s, field);
}

void checkName(const OptText &s, const char *field) {
  if (s) checkName(QStringView(*s), field);
}

void checkTrimmed(Utf8Text s, const char *field) { checkTrimmed(QStringView(s.toString()), field); }

void checkTrimmed(const std::optional<Utf8Text> &s, const char *field) {
  if (s) checkTrimmed(*s, field);
}

// An absent field passes, but one that is present and empty fails: a missing value has to be
// nullopt, not "".
void checkTrimmed(const OptText &s, const char *field) {
  if (s) checkTrimmed(QStringView(*s), field);
}

void checkEntry(const M3uEntry &e) {
  checkTrimmed(e.name(), "name");
  checkTrimmed(e.url(), "url");
  checkTrimmed(e.tvgId(), "tvgId");
  checkTrimmed(e.tvgName(), "tvgName");
  checkTrimmed(e.logo(), "logo");
  checkTrimmed(e.groupTitle, "groupTitle");
  checkTrimmed(e.language, "language");
  checkTrimmed(e.country, "country");
  checkTrimmed(e.catchupType, "catchupType");
  checkTrimmed(e.catchupSource, "catchupSource");
  checkName(e.name(), "name");
  checkName(e.tvgName(), "tvgName");
  checkName(e.groupTitle, "groupTitle");
  if (e.logo() && !e.logo()->toString().startsWith(u"http://", Qt::CaseInsensitive) &&
      !e.logo()->toString().startsWith(u"https://", Qt::CaseInsensitive))
    fail("logo not a web address", e.logo()->toString());
  // A quoted player option keeps the blanks inside its quotes.
  if ((e.userAgent && e.userAgent->isEmpty()) || (e.referrer && e.referrer->isEmpty()))
    fail("empty header", e.toString());
  for (const OptText &header : {e.userAgent, e.referrer}) {
    if (header && header->toUtf8().size() > kM3uMaxTextBytes) fail("header beyond the cap", e.toString());
  }
  if (e.catchupType.has_value() != e.catchupDays.has_value())
    fail("catch-up days without type, or type without days", e.toString());
  if (e.catchupType && *e.catchupType != e.catchupType->toLower())
    fail("catch-up type not lower case", *e.catchupType);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  const Outcome fromBytes = outcomeOf([&] { return parseM3uBytes(bytes); });
  const Outcome fromText = outcomeOf([&] { return M3uParser::parse(decodeM3uBytes(bytes)); });
  // A success leaves an empty error, so a refusal with a message on one side alone is caught here
  // too.
  if (fromBytes.error != fromText.error)
    fail("the two paths fail differently",
         u"bytes ["_qs + fromBytes.error + u"] text ["_qs + fromText.error + u']');
  // Refusing the input is a valid outcome once both paths gave the same error.
  if (!fromBytes.playlist) return 0;
  const M3uPlaylist &a = *fromBytes.playlist;
  const M3uPlaylist &b = *fromText.playlist;
  // Equal counts let the loop below use one index for both lists.
  if (a.entries.size() != b.entries.size())
    fail("the two paths give different entry counts",
         QString::number(a.entries.size()) + u" / "_qs + QString::number(b.entries.size()));
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (!(a.entries[i] == b.entries[i]))
      fail("the two paths give different entries",
           a.entries[i].toString() + u" / "_qs + b.entries[i].toString());
    // Checking the entry of one path is enough, since it has just compared equal to the other's.
    checkEntry(a.entries[i]);
  }
  if (a.epgUrls != b.epgUrls)
    fail("the two paths give different guide addresses",
         a.epgUrls.join(u' ') + u" / "_qs + b.epgUrls.join(u' '));
  for (qsizetype i = 0; i < a.epgUrls.size(); ++i) {
    checkTrimmed(QStringView(a.epgUrls[i]), "epgUrls");
    // indexOf gives the first position of a value: in x, y, x the last item yields 0 rather than
    // 2, which marks it as repeated.
    if (a.epgUrls.indexOf(a.epgUrls[i]) != i) fail("repeated guide address", a.epgUrls[i]);
  }
  return 0;
}
