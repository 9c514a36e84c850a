#include "data/m3u/m3u_parser.h"

#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace solvane {

QString M3uEntry::toString() const
{
    return u"M3uEntry("_qs + name + u", "_qs + url + u')';
}

M3uFormatException::M3uFormatException(QString message)
    : message_(std::move(message)), what_(toString().toUtf8())
{
}

QString M3uFormatException::toString() const
{
    return u"M3uFormatException: "_qs + message_;
}

QString decodeM3uBytes(QByteArrayView bytes)
{
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // A second mark stays in the text; the parser drops a leading one.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    qsizetype replaced = 0;
    qsizetype other = 0;
    for (QChar c : std::as_const(text)) {
        if (c.unicode() == 0xFFFD)
            ++replaced;
        else if (c.unicode() > 0x7F)
            ++other;
    }
    if (replaced < other)
        return text;
    return QString::fromLatin1(bytes);
}

namespace {

inline bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return QChar::isSpace(c);
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isSpace(s[b].unicode()))
        ++b;
    while (e > b && isSpace(s[e - 1].unicode()))
        --e;
    return s.sliced(b, e - b);
}

inline bool isKeyChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
           || c == u'_' || c == u'-';
}

inline bool equalsLower(QStringView key, QStringView lowerName)
{
    if (key.size() != lowerName.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char16_t c = key[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != lowerName[i].unicode())
            return false;
    }
    return true;
}

// Attributes of one line, as views into the playlist text. A line carries a
// handful, so a flat list beats a hash.
class Attributes {
public:
    void clear() { items_.clear(); }

    void add(QStringView key, QStringView value)
    {
        for (const Item& item : items_) {
            if (item.key.size() == key.size() && key.compare(item.key, Qt::CaseInsensitive) == 0)
                return;  // the first occurrence wins
        }
        items_.push_back({key, value});
    }

    // The value of a key (given in lower case), present even when empty.
    std::optional<QStringView> raw(QStringView lowerKey) const
    {
        for (const Item& item : items_) {
            if (equalsLower(item.key, lowerKey))
                return item.value;
        }
        return std::nullopt;
    }

    bool has(QStringView lowerKey) const { return raw(lowerKey).has_value(); }

    // The value when non-empty (values are stored trimmed).
    std::optional<QString> get(QStringView lowerKey) const
    {
        auto v = raw(lowerKey);
        if (!v || v->isEmpty())
            return std::nullopt;
        return v->toString();
    }

    std::optional<QString> get(QStringView first, QStringView second) const
    {
        auto v = get(first);
        return v ? v : get(second);
    }

private:
    struct Item {
        QStringView key;
        QStringView value;  // trimmed
    };
    QList<Item> items_;
};

// Reads key=value pairs the way the pattern
//   ([A-Za-z0-9_-]+)\s*=\s*("[^"]*"|'[^']*'|[^\s,"']+)
// matches them from left to right; text that does not match is skipped.
// A failed match at the start of a key run fails at every later start
// inside that run too, so the scan resumes after the run.
void parseAttributes(QStringView s, Attributes& out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isKeyChar(s[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype keyEnd = i;
        while (keyEnd < n && isKeyChar(s[keyEnd].unicode()))
            ++keyEnd;
        qsizetype k = keyEnd;
        while (k < n && isSpace(s[k].unicode()))
            ++k;
        if (k < n && s[k] == u'=') {
            ++k;
            while (k < n && isSpace(s[k].unicode()))
                ++k;
            if (k < n) {
                const char16_t c = s[k].unicode();
                if (c == u'"' || c == u'\'') {
                    const qsizetype close = s.indexOf(QChar(c), k + 1);
                    if (close >= 0) {
                        out.add(s.sliced(i, keyEnd - i), trimmed(s.sliced(k + 1, close - k - 1)));
                        i = close + 1;
                        continue;
                    }
                } else if (c != u',') {
                    qsizetype e = k;
                    while (e < n) {
                        const char16_t d = s[e].unicode();
                        if (d == u',' || d == u'"' || d == u'\'' || isSpace(d))
                            break;
                        ++e;
                    }
                    out.add(s.sliced(i, keyEnd - i), s.sliced(k, e - k));
                    i = e;
                    continue;
                }
            }
        }
        i = keyEnd;
    }
}

// The comma that ends the attributes of an entry line: the first one outside
// double quotes, else the last one anywhere (an unclosed quote); -1 for none.
qsizetype titleComma(QStringView s)
{
    bool inside = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'"')
            inside = !inside;
        else if (c == u',' && !inside)
            return i;
    }
    return s.lastIndexOf(u',');
}

QStringView unquote(QStringView s)
{
    if (s.size() >= 2) {
        const QChar f = s.front();
        if ((f == u'"' || f == u'\'') && s.back() == f)
            return s.sliced(1, s.size() - 2);
    }
    return s;
}

bool looksLikeUrl(QStringView line)
{
    const qsizetype scheme = line.first(std::min<qsizetype>(line.size(), 14)).indexOf(u"://");
    if (scheme >= 1 && scheme <= 11)
        return true;
    if (line.startsWith(u'/'))
        return true;
    if (line.size() >= 3 && line[1] == u':' && line[2] == u'\\') {
        const char16_t c = line[0].unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }
    return false;
}

inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Percent-escapes are decoded once, so an encoded "%" stays a "%", and a "%"
// without two hex digits is kept as it is.
QString percentDecoded(QStringView s)
{
    if (!s.contains(u'%'))
        return s.toString();
    QByteArray bytes = s.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%') {
            const int hi = i + 1 < bytes.size() ? hexValue(char16_t(uchar(bytes[i + 1]))) : -1;
            const int lo = i + 2 < bytes.size() ? hexValue(char16_t(uchar(bytes[i + 2]))) : -1;
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

// The last non-empty path segment without its extension, else the host,
// else the line itself.
QString nameFromUrl(QStringView line)
{
    QStringView rest = line;
    QStringView host;
    const bool drivePath = line.size() >= 3 && line[1] == u':' && line[2] == u'\\';
    const qsizetype scheme = line.first(std::min<qsizetype>(line.size(), 14)).indexOf(u"://");
    if (!drivePath) {
        if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
            rest = rest.first(hash);
        if (const qsizetype query = rest.indexOf(u'?'); query >= 0)
            rest = rest.first(query);
    }
    if (scheme >= 1 && scheme <= 11) {
        rest = rest.sliced(std::min(rest.size(), scheme + 3));
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash >= 0 ? rest.first(slash) : rest;
        rest = slash >= 0 ? rest.sliced(slash) : QStringView();
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.sliced(at + 1);
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            host = close > 0 ? authority.sliced(1, close - 1) : authority;
        } else {
            const qsizetype colon = authority.indexOf(u':');
            host = colon >= 0 ? authority.first(colon) : authority;
        }
    }
    qsizetype end = rest.size();
    while (end > 0) {
        qsizetype start = end - 1;
        while (start >= 0 && rest[start] != u'/' && !(drivePath && rest[start] == u'\\'))
            --start;
        QStringView segment = rest.sliced(start + 1, end - start - 1);
        if (!segment.isEmpty()) {
            const qsizetype dot = segment.lastIndexOf(u'.');
            if (dot > 0)
                segment = segment.first(dot);
            return percentDecoded(segment);
        }
        end = start;
    }
    if (!host.isEmpty())
        return percentDecoded(host).toLower();
    return line.toString();
}

// Whole number with an optional sign; absent when anything else is there.
std::optional<std::int64_t> wholeNumber(std::optional<QStringView> s)
{
    if (!s)
        return std::nullopt;
    bool ok = false;
    const std::int64_t v = s->toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> firstNumber(const Attributes& a, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        if (auto v = a.raw(key))
            return wholeNumber(v);
    }
    return std::nullopt;
}

// A white-space run other than one blank, or white space at an end.
bool needsSimplify(QStringView s)
{
    bool prevSpace = true;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == u' ') {
            if (prevSpace)
                return true;
            prevSpace = true;
        } else if (isSpace(c)) {
            return true;
        } else {
            prevSpace = false;
        }
    }
    return prevSpace && !s.isEmpty();
}

enum class Tag { none, header, info, option, group };

Tag classify(QStringView line)
{
    // Only the first 12 characters decide; upper-casing may map a non-ASCII
    // letter (such as a dotless i) onto ASCII, so those take the slow road.
    const QStringView head = line.first(std::min<qsizetype>(line.size(), 12));
    std::array<char16_t, 12> up{};
    qsizetype len = 0;
    bool ascii = true;
    for (QChar ch : head) {
        char16_t c = ch.unicode();
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        up[len++] = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    }
    QString slow;
    QStringView u(up.data(), len);
    if (!ascii) {
        slow = head.toString().toUpper();
        u = slow;
    }
    if (u.startsWith(u"#EXTM3U"))
        return Tag::header;
    if (u.startsWith(u"#EXTINF"))
        return Tag::info;
    if (u.startsWith(u"#EXTVLCOPT"))
        return Tag::option;
    if (u.startsWith(u"#EXTGRP"))
        return Tag::group;
    return Tag::none;
}

QStringView afterColon(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon >= 0 ? line.sliced(colon + 1) : QStringView();
}

std::optional<QString> lowered(std::optional<QString> s)
{
    if (s)
        *s = s->toLower();
    return s;
}

class LineReader {
public:
    explicit LineReader(QStringView text) : text_(text) {}

    void readAll()
    {
        const char16_t* p = text_.utf16();
        const qsizetype n = text_.size();
        qsizetype start = 0;
        while (start <= n) {
            qsizetype end = start;
            while (end < n && p[end] != u'\n' && p[end] != u'\r')
                ++end;
            handleLine(text_.sliced(start, end - start));
            if (end >= n)
                break;
            start = end + ((p[end] == u'\r' && end + 1 < n && p[end + 1] == u'\n') ? 2 : 1);
        }
    }

    M3uPlaylist finish()
    {
        if (playlist_.entries.empty()) {
            if (!sawHeader_ && !sawTag_)
                throw M3uFormatException(kNotM3uMessage);
            if (!sawHeader_)
                throw M3uFormatException(kNoEntriesMessage);
        }
        return std::move(playlist_);
    }

    bool sawHeaderOrInfo() const { return sawHeader_ || sawInfo_; }

private:
    void handleLine(QStringView raw)
    {
        const QStringView line = trimmed(raw);
        if (line.isEmpty())
            return;
        if (line.front() == u'#') {
            switch (classify(line)) {
            case Tag::header: onHeader(line); break;
            case Tag::info: onInfo(line); break;
            case Tag::option: onOption(line); break;
            case Tag::group: onGroup(line); break;
            case Tag::none: break;
            }
            return;
        }
        if (looksLikeUrl(line))
            onAddress(line);
    }

    void onHeader(QStringView line)
    {
        sawHeader_ = sawTag_ = true;
        Attributes a;
        parseAttributes(line, a);
        headerType_ = a.get(u"catchup", u"catchup-type");
        headerDays_ = firstNumber(a, {u"catchup-days", u"tvg-rec"});
        headerSource_ = a.get(u"catchup-source");
        for (QStringView key : {u"url-tvg", u"x-tvg-url", u"tvg-url"}) {
            const auto value = a.raw(key);
            if (!value)
                continue;
            for (QStringView piece : value->tokenize(u',')) {
                piece = trimmed(piece);
                if (!piece.isEmpty() && !playlist_.epgUrls.contains(piece))
                    playlist_.epgUrls.append(piece.toString());
            }
        }
    }

    void onInfo(QStringView line)
    {
        sawTag_ = sawInfo_ = true;
        const qsizetype colon = line.indexOf(u':');
        const QStringView rest = colon >= 0 ? line.sliced(colon + 1) : line;
        const qsizetype comma = titleComma(rest);
        attrs_.clear();
        parseAttributes(comma >= 0 ? rest.first(comma) : rest, attrs_);
        title_ = comma >= 0 ? trimmed(rest.sliced(comma + 1)) : QStringView();
    }

    void onOption(QStringView line)
    {
        sawTag_ = true;
        const QStringView rest = afterColon(line);
        const qsizetype eq = rest.indexOf(u'=');
        if (eq <= 0)
            return;
        const QStringView key = trimmed(rest.first(eq));
        const QStringView value = unquote(trimmed(rest.sliced(eq + 1)));
        if (value.isEmpty())
            return;
        if (equalsLower(key, u"http-user-agent"))
            optUserAgent_ = value;
        else if (equalsLower(key, u"http-referrer") || equalsLower(key, u"http-referer"))
            optReferrer_ = value;
    }

    void onGroup(QStringView line)
    {
        sawTag_ = true;
        const QStringView group = trimmed(afterColon(line));
        if (!group.isEmpty())
            group_ = group;
    }

    void onAddress(QStringView line)
    {
        const Attributes& a = attrs_;
        M3uEntry e;
        e.url = line.toString();
        e.tvgName = a.get(u"tvg-name");
        QString name;
        if (!title_.isEmpty())
            name = title_.toString();
        else if (e.tvgName)
            name = *e.tvgName;
        else
            name = nameFromUrl(line);
        if (needsSimplify(name))
            name = name.simplified();
        e.name = name.isEmpty() ? e.url : name;
        e.tvgId = a.get(u"tvg-id");
        e.logo = a.get(u"tvg-logo", u"logo");
        e.groupTitle = a.get(u"group-title");
        if (!e.groupTitle && !group_.isEmpty())
            e.groupTitle = group_.toString();
        e.language = a.get(u"tvg-language");
        e.country = a.get(u"tvg-country");
        e.userAgent = a.get(u"http-user-agent", u"user-agent");
        if (!e.userAgent && !optUserAgent_.isEmpty())
            e.userAgent = optUserAgent_.toString();
        e.referrer = a.get(u"http-referrer", u"http-referer");
        if (!e.referrer && !optReferrer_.isEmpty())
            e.referrer = optReferrer_.toString();

        std::optional<QString> type = a.get(u"catchup", u"catchup-type");
        std::optional<std::int64_t> days = firstNumber(a, {u"catchup-days", u"tvg-rec", u"timeshift"});
        std::optional<QString> source = a.get(u"catchup-source");
        if (!source)
            source = headerSource_;
        if (!type && days && a.has(u"timeshift"))
            type = u"shift"_qs;
        if (!type)
            type = headerType_;
        if (!days)
            days = headerDays_;
        if (!type && source)
            type = u"default"_qs;
        if (type) {
            e.catchupType = lowered(std::move(type));
            e.catchupDays = days ? *days : 1;
        }
        e.catchupSource = std::move(source);

        playlist_.entries.push_back(std::move(e));
        attrs_.clear();
        title_ = {};
        optUserAgent_ = {};
        optReferrer_ = {};
        group_ = {};
    }

    QStringView text_;
    M3uPlaylist playlist_;
    bool sawHeader_ = false;
    bool sawTag_ = false;
    bool sawInfo_ = false;
    std::optional<QString> headerType_;
    std::optional<std::int64_t> headerDays_;
    std::optional<QString> headerSource_;
    Attributes attrs_;
    QStringView title_;
    QStringView optUserAgent_;
    QStringView optReferrer_;
    QStringView group_;
};

// An error page served with a success status (HTML or JSON) must not pass as
// a header-less list of addresses.
bool looksLikeMarkup(QStringView text)
{
    for (QChar ch : text) {
        if (isSpace(ch.unicode()) || ch.unicode() == 0xFEFF)
            continue;
        return ch == u'<' || ch == u'{';
    }
    return false;
}

}  // namespace

M3uPlaylist M3uParser::parse(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    LineReader reader(text);
    reader.readAll();
    if (!reader.sawHeaderOrInfo() && looksLikeMarkup(text))
        throw M3uFormatException(kNotM3uMessage);
    return reader.finish();
}

QFuture<M3uPlaylist> parseM3uBytesInIsolate(QByteArray bytes)
{
    return QtConcurrent::run([input = std::move(bytes)]() {
        return M3uParser::parse(decodeM3uBytes(input));
    });
}

}  // namespace solvane
