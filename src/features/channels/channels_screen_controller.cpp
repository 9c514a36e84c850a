/*
 * Gathers the providers behind the channels tab into plain fields that the QML properties read.
 * update() rereads them all, rebuilds the group rows, hands the filtered channels to the grid
 * model and emits `changed` last. The setters write to the providers and leave the fields alone,
 * so a choice comes back through the watch and update(). Reads that fail fall back to a neutral
 * value such as an empty list, while the base's failed state decides whether the content is shown
 * as failed.
 */
#include "features/channels/channels_screen_controller.h"

#include "domain/channels/channel_variant.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/now_next.h"
#include "domain/parental/parental.h"
#include "domain/settings/language.h"
#include "domain/sources/refreshing_sources.h"

namespace solvane {

ChannelsScreenController::ChannelsScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent), channels_(std::make_shared<const MergedChannelList>()) {
  // `content` and `searchEnabled` follow the failed state, which the base
  // settles after update().
  connect(this, &ProviderController::failureChanged, this, &ChannelsScreenController::changed);
  watch(localizationsProvider);
  watch(groupModeProvider);
  watch(selectedGroupProvider);
  watch(searchQueryProvider);
  watch(channelsProvider);
  watch(filteredChannelsProvider);
  watch(groupsProvider);
  watch(mergedChannelsProvider);
  watch(refreshingSourcesProvider);
  watch(scanControllerProvider);
  watch(adultProvider);
  watch(adultSourceIdsProvider);
  watch(parentalProvider);
  if (scope) {
    try {
      // Now-and-next changes only queue an update, and each subscription is handed to keep(). An
      // exception here is noted as a failure and the constructor carries on without them.
      for (Subscription &s : listenNowNext(*scope, [this] { queueUpdate(); })) keep(std::move(s));
    } catch (...) {
      noteFailure(std::current_exception());
    }
  }
  recomputeNow();
}

ChannelsScreenController::~ChannelsScreenController() = default;

// The fallback language serves until the first successful read, so callers need no null check.
const AppLocalizations &ChannelsScreenController::localizations() const {
  return l_ ? *l_ : AppLocalizations::forLanguage(kFallbackLanguage);
}

void ChannelsScreenController::update() {
  // Overwritten only on success: a later failed read keeps the last language.
  if (const auto l = readSafely(localizationsProvider)) l_ = *l;
  const auto mode = readSafely(groupModeProvider);
  mode_ = mode ? *mode : GroupMode::category;
  std::shared_ptr<const ChannelMeta> meta;
  if (mode_ != GroupMode::category) {
    // The metadata loads the first time another mode is chosen.
    if (!metaWatched_) {
      // Never reset, so the metadata is watched once and stays watched after a return to the
      // category mode.
      metaWatched_ = true;
      watch(channelMetaProvider);
    }
    if (const auto loaded = readData(channelMetaProvider)) meta = *loaded;
  }
  const auto channels = readData(channelsProvider);
  loaded_ = channels != nullptr;
  // An empty list stands in while nothing is loaded, so channels_ is never null and its size can
  // be read freely; loaded_ tells the two cases apart.
  channels_ = loaded_ ? channels : std::make_shared<const MergedChannelList>();
  const auto merged = readData(mergedChannelsProvider);
  mergedCount_ = merged ? merged->size() : 0;
  const auto refreshing = readSafely(refreshingSourcesProvider);
  refreshing_ = refreshing && !(*refreshing)->isEmpty();
  const auto filtered = readSafely(filteredChannelsProvider);
  const auto groups = readSafely(groupsProvider);
  const auto parental = readSafely(parentalProvider);
  const auto scan = readSafely(scanControllerProvider);
  // An empty value here is what makes scanning() false and hides the progress text.
  scan_ = scan ? (*scan)->progress : std::nullopt;
  const auto selected = readSafely(selectedGroupProvider);
  const auto query = readSafely(searchQueryProvider);
  searchText_ = query ? **query : QString();
  const auto adult = readSafely(adultProvider);
  const auto adultIds = readSafely(adultSourceIdsProvider);
  // Both reads must succeed; if either fails the adult entry is not offered.
  showAdultLock_ = adult && adultIds && showAdultEntry(mode_, (*adult)->isOpen, !(*adultIds)->isEmpty());

  const ChannelMeta noMeta;
  std::vector<GroupRow> groupRows;
  for (const GroupEntry &g :
       groupEntries(localizations(), mode_, groups ? **groups : std::vector<GroupInfo>{},
                    static_cast<int>(channels_->size()), selected ? **selected : std::optional<QString>(),
                    meta ? *meta : noMeta)) {
    // The missing key of the "all" entry becomes an empty string, so the kind, not the key, tells
    // it from a group.
    groupRows.push_back(GroupRow{g.key ? GroupRow::Kind::group : GroupRow::Kind::all,
                                 g.key.value_or(QString()), g.label, g.count, g.selected});
  }
  if (showAdultLock_) {
    groupRows.push_back(
        GroupRow{GroupRow::Kind::adult, {}, localizations().text(QStringLiteral("groupAdults")), 0, false});
  }
  groups_.showGroups(std::move(groupRows));

  ChannelGridModel::Decorations decorations;
  if (parental) {
    // Captures the shared parental state itself, so the callback keeps it alive and does not
    // depend on this controller.
    decorations.isMarked = [p = *parental](const MergedChannel &c) { return p->isMarked(c); };
  }
  if (ProviderScope *providers = scope()) {
    // Captures the scope pointer rather than `this`; the scope outlives the controller. Without a
    // scope the cards show no programme.
    decorations.currentProgramme = [providers](const MergedChannel &c) {
      const NowNext programmes = nowNextFor(*providers, c);
      return programmes.current ? programmes.current->title : QString();
    };
  }
  model_.showChannels(filtered ? *filtered : std::make_shared<const MergedChannelList>(), decorations);
  // Comes after the fields, the groups and the grid are all set, because totalCount and countText
  // read the grid's row count.
  emit changed();
}

int ChannelsScreenController::content() const {
  // Maps case by case instead of casting, so the values QML sees do not hang on the order of
  // ChannelsContent.
  switch (channelsContent({.failed = failed(),
                           .loaded = loaded_,
                           .shown = channels_->size(),
                           .merged = mergedCount_,
                           .refreshing = refreshing_})) {
    case ChannelsContent::loading: return Loading;
    case ChannelsContent::qualityEmpty: return QualityEmpty;
    case ChannelsContent::noChannels: return NoChannels;
    case ChannelsContent::grid: return Grid;
    case ChannelsContent::failed: return Failed;
  }
  return Loading;
}

QString ChannelsScreenController::language() const { return localizations().localeName(); }

// A total of zero gives 0 instead of a division by zero. The cast keeps the fraction: 30 of 120
// gives 0.25.
double ChannelsScreenController::scanFraction() const {
  if (!scan_ || scan_->total <= 0) return 0;
  return static_cast<double>(scan_->checked) / scan_->total;
}

QString ChannelsScreenController::scanText() const {
  // Guards the reads of `scan_` below, which need a value.
  if (!scanning()) return {};
  const AppLocalizations &l = localizations();
  return l.text(QStringLiteral("channelsChecking")) + u' ' +
         l.format(QStringLiteral("channelsCheckedProgress"),
                  {{"checked", scan_->checked}, {"total", scan_->total}});
}

// Counts the grid's rows, so it follows the filtered list and not channels_.
int ChannelsScreenController::totalCount() const { return model_.rowCount(); }

QString ChannelsScreenController::countText() const {
  return localizations().channelCount(model_.rowCount());
}

void ChannelsScreenController::setGroupMode(int mode) {
  // Only 0 to 2 may reach the cast to GroupMode; other numbers are ignored and the mode stays as
  // it was.
  if (mode < 0 || mode > 2 || !scope()) return;
  scope()->notifier(groupModeProvider).set(static_cast<GroupMode>(mode));
}

// Both an invalid and a null variant clear the selection; other values are stored as their string
// form.
void ChannelsScreenController::selectGroup(const QVariant &key) {
  if (!scope()) return;
  scope()
      ->notifier(selectedGroupProvider)
      .set(key.isNull() || !key.isValid() ? std::nullopt : std::optional<QString>(key.toString()));
}

void ChannelsScreenController::setSearchText(const QString &text) {
  if (scope()) scope()->notifier(searchQueryProvider).set(text);
}

// Changes no state here; the receiver of the signal does the rest.
void ChannelsScreenController::openAdultSection() { emit adultSectionRequested(); }

QVariantMap ChannelsScreenController::channelAt(int row) const {
  return channelToVariant(model_.channelAt(row));
}

}  // namespace solvane
