/*
 * Builds the guide grid for QML out of the channel match and the stored programmes. A provider
 * change reaches update(), which copies the values it needs and starts read() when the wanted
 * programmes differ from those last asked for. The reply comes later through a future watcher; a
 * successful one, like update() itself, ends in rebuild(), which derives the rows, the origin and
 * the channel column and emits changed. The const queries work on that state, with x positions
 * counted from origin_, and give nothing, zero or -1 while there is no origin.
 */
#include "features/guide/guide_screen_controller.h"

#include "core/detach.h"
#include "data/epg/catchup.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/guide/reminders.h"
#include "domain/models/model_roles.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"

#include <QFutureWatcher>

#include <algorithm>
#include <cmath>

namespace solvane {

namespace {

const ModelRoles<GuideChannelRow> kGuideChannelsRoles{
    {GuideChannelsModel::KeyRole, "key", &GuideChannelRow::key},
    {GuideChannelsModel::NameRole, "name", &GuideChannelRow::name},
    {GuideChannelsModel::LogoRole, "logo", &GuideChannelRow::logo},
};

}  // namespace

QVariant GuideChannelsModel::data(const QModelIndex &index, int role) const {
  return kGuideChannelsRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> GuideChannelsModel::roleNames() const { return kGuideChannelsRoles.names(); }

GuideScreenController::GuideScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(localizationsProvider);
  watch(epgControllerProvider);
  watch(epgChannelsProvider);
  watch(epgMatchProvider);
  watch(_epgVersionProvider);
  watch(channelsProvider);
  watch(maxCatchupDaysProvider);
  watch(remindersProvider);
  watch(minuteTickerProvider);
  recomputeNow();
}

GuideScreenController::~GuideScreenController() = default;

// loaded_ never falls back to false, so a later read keeps the grid up instead of returning to
// Loading.
int GuideScreenController::content() const {
  if (!loaded_) return Loading;
  return rows_.empty() ? Empty : Grid;
}

int GuideScreenController::days() const { return origin_.isValid() ? guideDays(origin_, now_) : 0; }

double GuideScreenController::gridWidth() const {
  return origin_.isValid() ? guideWidth(origin_, days()) : 0;
}

double GuideScreenController::nowX() const { return origin_.isValid() ? guideX(origin_, now_) : 0; }

void GuideScreenController::update() {
  if (const auto l = readSafely(localizationsProvider); l && *l) language_ = (*l)->language();
  if (const auto epg = readSafely(epgControllerProvider); epg && *epg) refreshing_ = (*epg)->refreshing;
  const auto tick = readSafely(minuteTickerProvider);
  // In UTC, like the programmes: comparing local date-times costs a zone look-up each.
  now_ = (tick && tick->hasValue() ? **tick : QDateTime::currentDateTime()).toUTC();
  const auto reminders = readData(remindersProvider);
  // Never left null, since blocks() dereferences it without a check.
  reminders_ = reminders ? reminders : std::make_shared<const std::vector<Reminder>>();

  const auto match = readSafely(epgMatchProvider);
  const auto channels = readData(channelsProvider);
  const auto maxDays = readData(maxCatchupDaysProvider);
  const auto version = readData(_epgVersionProvider);
  match_ = match ? *match : nullptr;
  list_ = channels;

  // The match waits for the stored guide channels; until they are read an
  // empty match means nothing yet.
  const auto guideChannels = readSafely(epgChannelsProvider);
  if (!guideChannels || (!guideChannels->hasValue() && !guideChannels->hasError())) {
    rebuild();
    return;
  }
  // With wanted_ cleared, a match that returns is read afresh even if it equals the former one. A
  // reply still on its way adds no rows, as rebuild() skips an empty match.
  if (!match_ || match_->isEmpty()) {
    // Nothing is matched: no read, the empty state.
    wanted_.reset();
    loaded_ = true;
    rebuild();
    return;
  }
  if (!maxDays || !version) {  // still loading
    rebuild();
    return;
  }
  // A grid keeps its origin; the span grows by a day at midnight.
  const QDateTime from = origin_.isValid() ? origin_ : guideOrigin(now_, *maxDays);
  // A first grid with a catch-up window of 7 days asks for 7 + 3 = 10 days; once there is an
  // origin, the span comes from days().
  const int span = origin_.isValid() ? days() : *maxDays + 3;
  Read want{guideChannelIds(*match_), *version, from, span};
  // Compared with the last request, not the last reply, so a minute tick during a read doesn't
  // start it again. wanted_ is set before the call because read() copies it.
  if (!wanted_ || !(*wanted_ == want)) {
    wanted_ = want;
    read(*match_, from, span);
  }
  rebuild();
}

void GuideScreenController::read(const EpgMatchMap &match, const QDateTime &from, int span) {
  const std::shared_ptr<AppDatabase> db = scope() ? scope()->read(databaseProvider) : nullptr;
  if (!db) return;
  ++reads_;
  // A new context drops the reply of a read that a later one overtook.
  readContext_ = std::make_unique<QObject>();
  // Owned by the context: once that is replaced or the controller goes, the watcher is deleted and
  // its signal can't reach the lambda.
  auto *watcher = new QFutureWatcher<std::vector<EpgProgram>>(readContext_.get());
  // A copy, as wanted_ may be reset or replaced before the reply, and lastRead_ must describe the
  // groups that came in.
  const Read done = *wanted_;
  QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done] {
    watcher->deleteLater();
    // takeResult() rethrows what the read threw. The assignments come after it, so a failed read
    // leaves the former groups and lastRead_ in place.
    try {
      groups_ = groupGuidePrograms(watcher->future().takeResult());
      lastRead_ = done;
      loaded_ = true;
      rebuild();
    } catch (...) {
      noteFailure(std::current_exception());
    }
  });
  // Set after the connection, so that an already finished future still reports.
  watcher->setFuture(readGuidePrograms(*db, match, from, span));
}

void GuideScreenController::rebuild() {
  static const MergedChannelList none;
  std::vector<GuideRow> next;
  if (match_ && !match_->isEmpty() && lastRead_) {
    // The groups are made only after a read; new channel objects (health
    // publications) reuse them.
    next = guideRowsFor(*match_, groups_, list_ ? *list_ : none);
  }
  rows_ = std::move(next);
  if (rows_.empty()) {
    origin_ = QDateTime();  // a later grid starts afresh
  } else if (!origin_.isValid()) {
    // Rows exist only after a read, so lastRead_ is set here. Its start becomes the origin, which
    // keeps the x positions in step with the programmes read.
    origin_ = lastRead_->from.toUTC();
  }
  std::vector<GuideChannelRow> column;
  column.reserve(rows_.size());
  for (const GuideRow &r : rows_) {
    column.push_back(GuideChannelRow{r.channel->key, r.channel->name, r.channel->logo.value_or(QString())});
  }
  channels_.showGuideChannels(std::move(column));
  ++revision_;
  emit changed();
}

QList<GuideBlock> GuideScreenController::blocks(int row, double fromX, double toX) const {
  QList<GuideBlock> out;
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !origin_.isValid()) return out;
  const GuideRow &r = rows_[static_cast<std::size_t>(row)];
  const auto [first, last] = programsIn(origin_, *r.programs, fromX, toX);
  for (std::size_t i = first; i < last; ++i) {
    const EpgProgram &p = (*r.programs)[i];
    const BlockSpan s = blockSpan(origin_, p);
    // The start counts, the stop doesn't: a programme from 20:00 to 21:00 is now at 20:00 and past
    // at 21:00. Catch-up needs a start that has come, so a running programme can offer it too.
    const bool begun = p.start <= now_;
    out.append(GuideBlock{
        .index = static_cast<int>(i),
        .x = s.x,
        .width = s.width,
        .title = p.title,
        .startText = formatSkeleton(language_, u"Hm", p.start),
        .endText = formatSkeleton(language_, u"Hm", p.stop),
        .channelName = r.channel->name,
        .isNow = begun && p.stop > now_,
        .isPast = p.stop <= now_,
        .hasReminder = reminderFor(*reminders_, *r.channel, p) != nullptr,
        .canCatchup = begun && catchupLinkFor(*r.channel, p.start).has_value(),
    });
  }
  return out;
}

QVariantList GuideScreenController::labels(double fromX, double toX) const {
  QVariantList out;
  if (!origin_.isValid()) return out;
  for (const TimeLabel &l :
       timeLabels(AppLocalizations::forLanguage(language_), origin_, days(), fromX, toX)) {
    out.append(QVariantMap{{"x", l.x}, {"text", l.text}, {"bold", l.bold}, {"hour", l.hour}});
  }
  return out;
}

int GuideScreenController::programAt(int row, double x) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !origin_.isValid()) return -1;
  const auto &programs = *rows_[static_cast<std::size_t>(row)].programs;
  int best = -1;
  double bestDistance = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const BlockSpan s = blockSpan(origin_, programs[i]);
    // Zero within the block, else the gap to the nearer edge: for a block from 100 to 200, x 90 is
    // 10 away and x 230 is 30 away.
    const double distance = x < s.x ? s.x - x : (x >= s.x + s.width ? x - (s.x + s.width) : 0);
    // Strictly less, so of two equally near blocks the earlier in the row wins.
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
    if (distance == 0) break;
  }
  return best;
}

int GuideScreenController::programCount(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return 0;
  return static_cast<int>(rows_[static_cast<std::size_t>(row)].programs->size());
}

QVariantMap GuideScreenController::programSpan(int row, int index) const {
  // programCount() is 0 for a row out of range, so this test covers the row as well.
  if (index < 0 || index >= programCount(row) || !origin_.isValid()) return {};
  const BlockSpan s =
      blockSpan(origin_, (*rows_[static_cast<std::size_t>(row)].programs)[static_cast<std::size_t>(index)]);
  return {{"x", s.x}, {"width", s.width}};
}

void GuideScreenController::refresh() {
  if (ProviderScope *s = scope()) detach(s->notifier(epgControllerProvider).refresh());
}

PlayerChannels GuideScreenController::playerChannels() const {
  MergedChannelList list;
  list.reserve(rows_.size());
  // A snapshot: later rebuilds replace rows_ but leave the list handed out as it is.
  for (const GuideRow &r : rows_) list.push_back(r.channel);
  return PlayerChannels(std::make_shared<const MergedChannelList>(std::move(list)));
}

}  // namespace solvane
