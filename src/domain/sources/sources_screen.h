#pragma once

// The texts and flows of the sources tab that need no screen: source
// messages, card status lines, the add/edit form checks, one refresh with a
// snack-bar report and the refresh of all sources.

#include "data/db/rows.h"
#include "data/sources/source_repository.h"
#include "domain/sources/source_link.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

class AppDatabase;

// Link counts of one enabled source's channel rows.
struct SourceLinkCounts {
  int checked = 0;
  int total = 0;
  int working = 0;
};

// The user message of a source failure.
[[nodiscard]] QString sourceErrorText(const AppLocalizations &l, const SourceLoadException &e);
// "Every day" (24), "Every week" (168), else the plural "Every N hours".
[[nodiscard]] QString refreshLabel(const AppLocalizations &l, int hours);
// The numeric date and 24-hour time of the display language (skeletons
// "yMd" and "Hm", joined by a blank), digits always Western.
[[nodiscard]] QString formatSourceTime(const AppLocalizations &l, const QDateTime &time);
// "3 of 10 working" when link health is known for at least one link of an
// enabled source, else the stored channel count.
[[nodiscard]] QString sourceCountText(const AppLocalizations &l, const Source &source,
                                      const std::optional<SourceLinkCounts> &counts);

// A source the user added by link or from a file: no catalogue id.
[[nodiscard]] bool isUserSource(const Source &source);
// Rows the tab lists as cards: user sources, and rows whose catalogue id is
// unknown (so they stay reachable and deletable), except the adult section's
// and the replacement links' rows.
[[nodiscard]] bool isSourceCardRow(const Source &source);

// The status line of a card: "Loading..." while refreshing, else count
// (when loaded), update time or "Not loaded yet", and interval, joined by " · ".
[[nodiscard]] QString sourceCardStatus(const AppLocalizations &l, const Source &source, bool refreshing,
                                       const std::optional<SourceLinkCounts> &counts);
// The red error line of a card; empty while refreshing or without a stored error.
[[nodiscard]] QString sourceCardError(const AppLocalizations &l, const Source &source, bool refreshing);

// The refresh-interval choices: 6, 12, 24, 48, 168 and `current`, ascending.
[[nodiscard]] QList<int> refreshChoices(int current);
// The message for a link field, or none when isSourceLink.
[[nodiscard]] std::optional<QString> linkProblem(const AppLocalizations &l, const QString &text);
// The name stored for an unnamed link: host, " / " and the last non-empty
// path segment; the host alone without one; the link when it does not parse.
[[nodiscard]] QString defaultSourceName(const QString &url);
// A file's name without its last extension (kept whole when the only "." is first).
[[nodiscard]] QString fileSourceName(const QString &fileName);

struct SourceFormResult {
  QString name;
  std::optional<QString> url;  // none when a file source was edited
  int hours = 24;
};

// The outcome of pressing Save: the field messages, or the result.
struct SourceFormCheck {
  std::optional<QString> linkError;
  std::optional<QString> nameError;
  std::optional<SourceFormResult> result;
};
[[nodiscard]] SourceFormCheck submitSourceForm(const AppLocalizations &l, bool isFile, const QString &link,
                                               const QString &name, int hours);

// Where a flow reports: its texts and its snack-bar area, taken before
// anything is awaited, so a report shows even when the caller is gone.
struct FeedbackContext {
  const AppLocalizations *l = nullptr;
  // text, shown for 4 s; `failure` asks for the dark red background.
  std::function<void(const QString &text, bool failure)> showSnack;
};

// Refreshes one source and reports the count or the failure under the
// source's display name. Failures other than SourceLoadException pass on.
QCoro::Task<void> refreshWithFeedback(FeedbackContext context, SourceRefresher refresh, Source source);

// Refreshes every enabled row through refreshSources, at most `parallel` at a
// time, ignoring failures.
QCoro::Task<void> refreshAllSources(std::vector<Source> sources, SourceRefresher refresh, int parallel = 3);

// What the tab's flows work with. `refresh` goes through RefreshingSources
// so that the source shows as being refreshed.
struct SourceServices {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<SourceRepository> repository;
  SourceRefresher refresh;
};

// Whether the screen (or card) that started a flow is still shown.
using MountedCheck = std::function<bool()>;

// Adds a link source from the add dialog, stores its interval and, while the
// tab is shown, refreshes it with feedback.
QCoro::Task<void> addLinkSource(SourceServices services, SourceFormResult form, FeedbackContext context,
                                MountedCheck mounted);
// Adds the chosen file (named after it) and, while the tab is shown,
// refreshes it with feedback. Any failure reports "Could not read the file.".
QCoro::Task<void> addFileSource(SourceServices services, QString filePath, FeedbackContext context,
                                MountedCheck mounted);
// Stores the edit dialog's result; a changed link refreshes the source while
// its card is shown.
QCoro::Task<void> editSource(SourceServices services, Source source, SourceFormResult form,
                             FeedbackContext context, MountedCheck cardMounted);
// Writes `enabled` only: switching a user source on starts no refresh.
QCoro::Task<void> setSourceEnabled(SourceServices services, std::int64_t sourceId, bool on);

}  // namespace solvane
