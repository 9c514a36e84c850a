/*
 * Decides from a playlist channel's group title, names and tvg id whether it is adult content.
 * isAdultChannel runs its tests in turn and stops at the first hit: the id list, the group names,
 * then the name and the tvg name against a name list and a word expression. The tests share one
 * Rules object, built on first use from two data files and the words given here and not changed
 * afterwards, so edits to the files show only after a restart.
 */
#include "data/m3u/content_filter.h"

#include "core/name_keys.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <string_view>

namespace solvane {

namespace {

// One entry a line; blank lines and lines starting with "#" are skipped.
// Entries are normalised on loading, so the files may hold raw names.
template <class Normalize>
QSet<QString> loadList(const QString &path, Normalize normalize) {
  QSet<QString> set;
  QFile file(path);
  // A list that cannot be opened counts as empty; the other tests still work.
  if (!file.open(QIODevice::ReadOnly)) return set;
  const QString text = QString::fromUtf8(file.readAll());
  for (QStringView line : QStringView(text).tokenize(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QString key = normalize(line.toString());
    // An entry that normalises to nothing is dropped, or it would match every name that does the
    // same.
    if (!key.isEmpty()) set.insert(key);
  }
  return set;
}

struct Rules {
  QSet<QString> tvgIds;
  QSet<QString> names;
  // Whole group names, case-folded, and their first characters.
  QSet<QString> groups;
  QSet<QChar> groupStarts;
  // Finds whole words only: "Essex" does not count as "sex" because a letter stands before it.
  // "Adult Swim" is let off by the look-ahead after "adult", and "pop adult" by the look-behind.
  QRegularExpression words;

  // List entries and the values looked up later must go through the same normaliser, one for ids
  // and one for names, or they would not meet.
  Rules()
      : tvgIds(loadList(QStringLiteral(SOLVANE_ASSET_DIR "/data/adult_blocklist_ids.txt"),
                        [](const QString &s) { return normalizeTvgId(s); })),
        names(loadList(QStringLiteral(SOLVANE_ASSET_DIR "/data/adult_blocklist_names.txt"),
                       [](const QString &s) { return normalizeChannelName(s); })),
        words(QStringLiteral("(?<![\\p{L}\\p{N}])(?:"
                             "xxx|hentai|nsfw|playboy|hustler|brazzers|penthouse|dorcel|babestation|"
                             "redlight|milf|fap|sex|sexo|sexual|18\\+|\\+18"
                             "|(?:porn|erotic|erotik)[A-Za-z0-9_]*"
                             "|(?<!pop\\s)adults?"
                             "(?!\\s*(?:swim|animation|alternative|contemporary|hits|music|pop))"
                             "|סקס|פורנו|למבוגרים|ארוטי\\p{L}*"
                             "|(?:порно|эроти|секс)\\p{L}*|для\\s+взрослых"
                             "|(?:إباحي|جنس)\\p{L}*|للكبار"
                             ")(?![\\p{L}\\p{N}])"),
              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption) {
    for (const char *g :
         {"xxx", "adult", "adults", "18+", "+18", "for adults", "erotic", "erotica", "porn", "nsfw",
          "למבוגרים", "מבוגרים", "ארוטי", "للكبار", "для взрослых", "взрослые", "эротика"}) {
      const QString folded = QString::fromUtf8(g).toCaseFolded();
      groups.insert(folded);
      groupStarts.insert(folded.front());
    }
    words.optimize();
  }
};

const Rules &rules() {
  static const Rules r;
  return r;
}

bool adultGroup(const Rules &r, const QString &groupTitle) {
  const QStringView all(groupTitle);
  qsizetype start = 0;
  // Runs one step past the end so that the last piece is tested too. "Movies; XXX" gives "Movies"
  // and "XXX", and the second folds to "xxx" and hits. Only a whole piece counts, so "Adult Swim"
  // does not hit through "adult".
  for (qsizetype i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != u';' && all[i] != u'|' && all[i] != u'/') continue;
    // The length and first-character tests spare other pieces the copy and look-up. The longest
    // listed group has 12 characters, so a bound of 16 loses none; a new name beyond 16 needs a
    // higher bound.
    const QStringView piece = all.sliced(start, i - start).trimmed();
    if (!piece.isEmpty() && piece.size() <= 16 && r.groupStarts.contains(piece.front().toCaseFolded()) &&
        r.groups.contains(piece.toString().toCaseFolded()))
      return true;
    start = i + 1;
  }
  return false;
}

// False only when the text is plain ASCII and holds none of the stems the
// word expression starts from, so that it cannot match. Other texts (any
// non-ASCII character may fold onto an ASCII letter) always go to the
// expression.
bool mayHoldAdultWord(const QString &text) {
  // Each ASCII word of the expression must contain one of these stems, or plain ASCII text holding
  // it would never reach the expression: "sexual" is covered by "sex", "+18" by "18".
  static constexpr std::string_view stems[] = {
      "xxx",      "hentai", "nsfw", "playboy", "hustler", "brazzers", "penthouse", "dorcel", "babestation",
      "redlight", "milf",   "fap",  "sex",     "18",      "porn",     "eroti",     "adult"};
  char lower[256];
  // Text too long for the buffer goes to the expression unchecked.
  if (text.size() > qsizetype(sizeof lower)) return true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= 0x80) return true;
    lower[i] = (c >= u'A' && c <= u'Z') ? char(c + 32) : char(c);
  }
  const std::string_view view(lower, std::size_t(text.size()));
  return std::any_of(std::begin(stems), std::end(stems),
                     [&](std::string_view stem) { return view.find(stem) != view.npos; });
}

bool adultText(const Rules &r, const QString &text) {
  // Here the whole normalised name must be listed, while the words tested next may stand anywhere
  // in the text.
  if (!r.names.isEmpty() && r.names.contains(normalizeChannelName(text))) return true;
  return mayHoldAdultWord(text) && r.words.match(text).hasMatch();
}

}  // namespace

bool isAdultChannel(const std::optional<QString> &groupTitle, const QString &name,
                    const std::optional<QString> &tvgId, const std::optional<QString> &tvgName) {
  const Rules &r = rules();
  if (tvgId && r.tvgIds.contains(normalizeTvgId(*tvgId))) return true;
  if (groupTitle && adultGroup(r, *groupTitle)) return true;
  if (adultText(r, name)) return true;
  return tvgName && adultText(r, *tvgName);
}

// Counts distinct normalised entries, not lines of the files, and loads the rules if nothing has
// yet.
AdultBlocklistSizes adultBlocklistSizes() {
  const Rules &r = rules();
  return {r.tvgIds.size(), r.names.size()};
}

}  // namespace solvane
