/*
 * Turns source rows and failures into display texts, checks the add/edit form and runs the flows
 * behind it. A form passes through submitSourceForm, whose result the add and edit flows store;
 * they then read the row back and hand it to refreshWithFeedback. The flows are coroutines that
 * take most arguments by value, because their callers may be gone after a wait. They ask the
 * mounted check again before a refresh, so a closed screen stops the refresh but not what is
 * already stored.
 */
#include "domain/sources/sources_screen.h"

#include "core/app_log.h"
#include "data/db/app_database.h"
#include "domain/sources/library_section.h"
#include "l10n/date_formats.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace solvane {
namespace {

const QString kJoin = QStringLiteral(" · ");

}  // namespace

QString sourceErrorText(const AppLocalizations &l, const SourceLoadException &e) {
  switch (e.kind()) {
    case SourceErrorKind::network: return l.text(QStringLiteral("sourceErrorNetwork"));
    case SourceErrorKind::http:
      // A failure that carries no status shows as 0.
      return l.format(QStringLiteral("sourceErrorHttp"),
                      {{QStringLiteral("status"), e.status().value_or(0)}});
    case SourceErrorKind::notM3u: return l.text(QStringLiteral("sourceErrorNotM3u"));
    case SourceErrorKind::file: return l.text(QStringLiteral("sourceErrorFile"));
    case SourceErrorKind::tooSlow: return l.text(QStringLiteral("sourceErrorTooSlow"));
    case SourceErrorKind::tooManyRedirects: return l.text(QStringLiteral("sourceErrorTooManyRedirects"));
    case SourceErrorKind::unsafeRedirect: return l.text(QStringLiteral("sourceErrorUnsafeRedirect"));
    case SourceErrorKind::unknown: break;
  }
  // The switch has no default, so the unknown kind and any value outside the listed ones end here.
  return l.text(QStringLiteral("sourceErrorUnknown"));
}

QString refreshLabel(const AppLocalizations &l, int hours) {
  if (hours == 24) return l.text(QStringLiteral("refreshEveryDay"));
  if (hours == 168) return l.text(QStringLiteral("refreshEveryWeek"));
  // 48 has no wording of its own and reads as hours, like 6 and 12.
  return l.everyHours(hours);
}

QString formatSourceTime(const AppLocalizations &l, const QDateTime &time) {
  return formatSkeleton(l.language(), u"yMd", time) + QLatin1Char(' ') + hmText(l.language(), time);
}

QString sourceCountText(const AppLocalizations &l, const Source &source,
                        const std::optional<SourceLinkCounts> &counts) {
  // With checked 4, working 3 and total 10 the text gets 3 and 10. With checked 0 nothing is known
  // about the links yet, and a disabled source ignores its counts, so both show the stored channel
  // count.
  if (source.enabled && counts && counts->checked >= 1) {
    return l.format(QStringLiteral("sourceLinkHealth"),
                    {{QStringLiteral("working"), counts->working}, {QStringLiteral("total"), counts->total}});
  }
  return l.channelCount(static_cast<int>(source.channelCount));
}

bool isUserSource(const Source &source) { return !source.catalogId.has_value(); }

bool isSourceCardRow(const Source &source) {
  if (isUserSource(source)) return true;
  // Tested before the lookup below, so these two rows get no card even when the catalogue does not
  // know their ids.
  if (*source.catalogId == kReplacementsCatalogId || *source.catalogId == QLatin1String("user-adult"))
    return false;
  // A null lookup means that the catalogue has no such entry; without a card the row could not be
  // reached.
  return catalogById(source.catalogId) == nullptr;
}

QString sourceCardStatus(const AppLocalizations &l, const Source &source, bool refreshing,
                         const std::optional<SourceLinkCounts> &counts) {
  if (refreshing) return l.text(QStringLiteral("sourceLoading"));
  QStringList parts;
  // Without a refresh time the count is left out too: a new source with 24 hours has two parts,
  // the not-loaded text and the daily interval, while a loaded one has three.
  if (source.lastRefreshed) {
    parts << sourceCountText(l, source, counts);
    parts << l.format(QStringLiteral("sourceUpdated"),
                      {{QStringLiteral("date"), formatSourceTime(l, *source.lastRefreshed)}});
  } else {
    parts << l.text(QStringLiteral("sourceNotLoaded"));
  }
  parts << refreshLabel(l, static_cast<int>(source.refreshHours));
  return parts.join(kJoin);
}

QString sourceCardError(const AppLocalizations &l, const Source &source, bool refreshing) {
  // The stored error comes from an earlier run, so it is hidden while a new one is under way.
  if (refreshing) return {};
  const auto e = SourceLoadException::fromCode(source.lastError);
  return e ? sourceErrorText(l, *e) : QString();
}

QList<int> refreshChoices(int current) {
  QList<int> choices{6, 12, 24, 48, 168};
  // Keeps a stored interval outside the fixed list selectable: 36 gives 6, 12, 24, 36, 48, 168,
  // while 24 adds no duplicate.
  if (!choices.contains(current)) choices.append(current);
  std::sort(choices.begin(), choices.end());
  return choices;
}

std::optional<QString> linkProblem(const AppLocalizations &l, const QString &text) {
  // Blank text is caught first, so an empty field asks for input instead of calling the link
  // invalid.
  if (text.trimmed().isEmpty()) return l.text(QStringLiteral("sourceRequired"));
  if (!isSourceLink(text)) return l.text(QStringLiteral("sourceInvalidLink"));
  return std::nullopt;
}

QString defaultSourceName(const QString &url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return url;
  // For host tv.test and path /a/list.m3u the name becomes "tv.test / list.m3u". Empty parts are
  // skipped, so a trailing slash does not give an empty name, and a query is not part of path().
  const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return parsed.host();
  return parsed.host() + QStringLiteral(" / ") + segments.last();
}

QString fileSourceName(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // "a.b.m3u" becomes "a.b". ".m3u" has its dot at 0 and a name without a dot yields -1, so both
  // stay whole.
  return dot > 0 ? fileName.left(dot) : fileName;
}

// The result is set only when neither field has a message, so callers can test it alone. Spaces
// around link and name are dropped before they are stored.
SourceFormCheck submitSourceForm(const AppLocalizations &l, bool isFile, const QString &link,
                                 const QString &name, int hours) {
  SourceFormCheck check;
  if (!isFile) check.linkError = linkProblem(l, link);
  const QString trimmedName = name.trimmed();
  // A file source has no link to derive a name from, so its name is required; a link source may
  // leave it blank.
  if (isFile && trimmedName.isEmpty()) check.nameError = l.text(QStringLiteral("sourceRequired"));
  if (check.linkError || check.nameError) return check;
  SourceFormResult result;
  if (!isFile) result.url = link.trimmed();
  result.name = trimmedName;
  // Uses the trimmed link, which linkProblem has accepted above.
  if (result.name.isEmpty() && result.url) result.name = defaultSourceName(*result.url);
  result.hours = hours;
  check.result = std::move(result);
  return check;
}

// The context holds a plain pointer to the texts, so these must outlive the whole refresh.
QCoro::Task<void> refreshWithFeedback(FeedbackContext context, SourceRefresher refresh, Source source) {
  const AppLocalizations &l = *context.l;
  const QString name = sourceDisplayName(l, source);
  try {
    const int count = co_await refresh(source.id);
    context.showSnack(l.format(QStringLiteral("sourceRefreshDone"),
                               {{QStringLiteral("name"), name}, {QStringLiteral("count"), count}}),
                      false);
  } catch (const SourceLoadException &e) {
    context.showSnack(
        l.format(QStringLiteral("sourceRefreshFailed"),
                 {{QStringLiteral("name"), name}, {QStringLiteral("error"), sourceErrorText(l, e)}}),
        true);
  }
}

QCoro::Task<void> refreshAllSources(std::vector<Source> sources, SourceRefresher refresh, int parallel) {
  std::vector<std::int64_t> ids;
  for (const Source &s : sources) {
    // Disabled rows are left out here; the others keep their order.
    if (s.enabled) ids.push_back(s.id);
  }
  // Failures are stored on their rows; they show on the cards and tiles.
  auto refreshing = refreshSources(std::move(ids), std::move(refresh), parallel);
  co_await refreshing;
}

QCoro::Task<void> addLinkSource(SourceServices services, SourceFormResult form, FeedbackContext context,
                                MountedCheck mounted) {
  // Nothing is stored when the screen has gone before the flow starts.
  if (!mounted()) co_return;
  const std::int64_t id = co_await services.repository->addUrlSource(form.name, form.url.value_or(QString()));
  SourcesCompanion changes;
  changes.refreshHours = form.hours;
  // The interval is a second write after the insert. The row is read back only afterwards, so the
  // copy passed on includes it.
  co_await services.db->updateSource(id, changes);
  const Source row = co_await services.db->sourceById(id);
  if (!mounted()) co_return;
  co_await refreshWithFeedback(std::move(context), services.refresh, row);
}

QCoro::Task<void> addFileSource(SourceServices services, QString filePath, FeedbackContext context,
                                MountedCheck mounted) {
  const AppLocalizations &l = *context.l;
  // Copied because the context is moved into refreshWithFeedback below, while the catch block
  // still needs the function.
  auto snack = context.showSnack;
  try {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) throw SourceLoadException(SourceErrorKind::file);
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so this check keeps a partial file
    // from being stored.
    if (file.error() != QFileDevice::NoError) throw SourceLoadException(SourceErrorKind::file);
    file.close();
    const QString name = fileSourceName(QFileInfo(filePath).fileName());
    const std::int64_t id = co_await services.repository->addFileSource(std::move(bytes), name);
    const Source row = co_await services.db->sourceById(id);
    if (!mounted()) co_return;
    co_await refreshWithFeedback(std::move(context), services.refresh, row);
  } catch (...) {
    // Also reached when the repository or the database throws. A SourceLoadException of the
    // refresh itself is reported with its own text in refreshWithFeedback and does not get here.
    snack(l.text(QStringLiteral("sourceErrorFile")), false);
  }
}

QCoro::Task<void> editSource(SourceServices services, Source source, SourceFormResult form,
                             FeedbackContext context, MountedCheck cardMounted) {
  SourcesCompanion changes;
  changes.name = form.name;
  // A file source's form has no link, so the field stays unset and the stored one is not
  // overwritten.
  if (form.url) changes.url = OptText(*form.url);
  changes.refreshHours = form.hours;
  co_await services.db->updateSource(source.id, changes);
  // `source` is the row from before the edit, so a new name or interval alone ends here without a
  // refresh.
  if (!form.url || form.url == source.url) co_return;
  const Source row = co_await services.db->sourceById(source.id);
  if (!cardMounted()) co_return;
  co_await refreshWithFeedback(std::move(context), services.refresh, row);
}

QCoro::Task<void> setSourceEnabled(SourceServices services, std::int64_t sourceId, bool on) {
  SourcesCompanion changes;
  changes.enabled = on;
  co_await services.db->updateSource(sourceId, changes);
}

}  // namespace solvane
