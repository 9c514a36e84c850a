#include "core/name_keys.h"

#include <QRegularExpression>

namespace solvane {
namespace {

// White space as the name rules understand it (ASCII and Unicode spaces,
// line separators and the byte-order mark); PCRE2's \s without Unicode
// properties would only see ASCII.
#define SOLVANE_SPACE R"([\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"


struct Patterns {
  QRegularExpression brackets{QStringLiteral(R"(\[[^\]]*\])")};
  QRegularExpression resolution{QStringLiteral(R"(\()" SOLVANE_SPACE R"(*[0-9]{3,4}[pi])" SOLVANE_SPACE R"(*\))")};
  QRegularExpression quality{QStringLiteral(
      R"((^|[^\p{L}\p{N}])(uhd|fhd|hd|sd|4k|8k|hevc|h265|[0-9]{3,4}[pi])(?=$|[^\p{L}\p{N}]))")};
  QRegularExpression nonWord{QStringLiteral(R"([^\p{L}\p{N}]+)")};

  QRegularExpression initialsParts{QStringLiteral(R"(\[[^\]]*\]|\([^)]*\))")};
  QRegularExpression initialsQuality{QStringLiteral(R"(\b(?:HD|FHD|UHD|SD|4K|1080p|720p|480p)\b)"),
                                     QRegularExpression::CaseInsensitiveOption};
  QRegularExpression initialsSplit{QStringLiteral(R"((?:)" SOLVANE_SPACE R"(|[\-_.|/])+)")};

  Patterns() {
    for (auto *p : {&brackets, &resolution, &quality, &nonWord, &initialsParts, &initialsQuality, &initialsSplit}) {
      p->optimize();
    }
  }
};

const Patterns &patterns() {
  static const Patterns instance;
  return instance;
}

// The first `count` code points of `text`.
QString leadingCodePoints(const QString &text, int count) {
  qsizetype end = 0;
  for (int i = 0; i < count && end < text.size(); ++i) {
    end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
  }
  return text.left(end);
}

}  // namespace

QString normalizeChannelName(const QString &name) {
  const Patterns &p = patterns();
  const QString blank = QStringLiteral(" ");
  QString s = name.toLower();
  s.replace(p.brackets, blank);
  s.replace(p.resolution, blank);
  s.replace(p.quality, blank);
  s.remove(p.nonWord);
  return s;
}

QString normalizeTvgId(const QString &tvgId) {
  const qsizetype at = tvgId.indexOf(QLatin1Char('@'));
  return (at < 0 ? tvgId : tvgId.left(at)).trimmed().toLower();
}

QString channelInitials(const QString &name) {
  const Patterns &p = patterns();
  const QString blank = QStringLiteral(" ");
  QString cleaned = name;
  cleaned.replace(p.initialsParts, blank);
  cleaned.replace(p.initialsQuality, blank);
  cleaned = cleaned.trimmed();
  const QStringList words = cleaned.split(p.initialsSplit, Qt::SkipEmptyParts);
  QString result;
  if (words.size() >= 2) {
    result = leadingCodePoints(words[0], 1) + leadingCodePoints(words[1], 1);
  } else if (words.size() == 1) {
    result = leadingCodePoints(words[0], 2);
  } else {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    result = leadingCodePoints(trimmed, 1);
  }
  return result.toUpper();
}

std::uint32_t colorForName(const QString &name) {
  std::uint32_t h = 0;
  for (const QChar c : name) h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
  return kNameColors[h % kNameColors.size()];
}

}  // namespace solvane
