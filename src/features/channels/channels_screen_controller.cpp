#include "features/channels/channels_screen_controller.h"

#include "app/l10n_bridge.h"
#include "app/state/channel_providers.h"
#include "app/state/refreshing_sources.h"
#include "core/detach.h"
#include "features/adult/state/adult_controller.h"
#include "features/guide/state/now_next.h"
#include "features/parental/state/parental.h"
#include "features/channels/state/group_names.h"
#include "features/channels/state/locale_names.h"

#include <QTimer>

namespace solvane {

namespace {

// Without the program's scope (a screen shown on its own) an empty scope
// of its own stands in: no channels, no database.
ProviderScope &rootScope() {
  if (ProviderScope *scope = ProviderScope::root()) return *scope;
  static ProviderScope *standIn = new ProviderScope();
  return *standIn;
}

const AppLocalizations &currentLocalizations() {
  return L10n::create(nullptr, nullptr)->localizations();
}

std::shared_ptr<const ChannelMeta> loadedMeta(ProviderScope &scope) {
  const auto meta = scope.read(channelMetaProvider);
  return meta.hasValue() ? *meta.value() : nullptr;
}

}  // namespace

QVariantMap channelToVariant(const MergedChannel &channel) {
  return {{"key", channel.key},
          {"name", channel.name},
          {"logo", channel.logo.value_or(QString())},
          {"url", channel.links.front().channel->url}};
}

ChannelsScreenController::ChannelsScreenController(QObject *parent)
    : QObject(parent), scope_(rootScope()), channels_(std::make_shared<const MergedChannelList>()) {
  const auto queue = [this](const auto &, const auto &) { queueRecompute(); };
  const auto watch = [&](const auto &provider) {
    try {
      subscriptions_.push_back(scope_.listen(provider, queue));
    } catch (...) {
      logCurrentException();
    }
  };
  watch(groupModeProvider);
  watch(selectedGroupProvider);
  watch(searchQueryProvider);
  watch(filteredChannelsProvider);
  watch(groupsProvider);
  watch(mergedChannelsProvider);
  watch(refreshingSourcesProvider);
  watch(scanControllerProvider);
  watch(adultProvider);
  watch(adultSourceIdsProvider);
  watch(parentalProvider);
  try {
    for (Subscription &s : listenNowNext(scope_, [this] { queueRecompute(); })) subscriptions_.push_back(std::move(s));
  } catch (...) {
    logCurrentException();
  }
  connect(L10n::create(nullptr, nullptr), &L10n::languageChanged, this, [this] { recompute(); });
  recompute();
}

ChannelsScreenController::~ChannelsScreenController() = default;

void ChannelsScreenController::queueRecompute() {
  if (recomputeQueued_) return;
  recomputeQueued_ = true;
  QTimer::singleShot(0, this, [this] { recompute(); });
}

void ChannelsScreenController::recompute() {
  recomputeQueued_ = false;
  const GroupMode mode = scope_.read(groupModeProvider);
  if (mode != GroupMode::category && !metaWatched_) {
    // The metadata loads the first time another mode is chosen.
    metaWatched_ = true;
    subscriptions_.push_back(scope_.listen(channelMetaProvider, [this](const auto &, const auto &) {
      queueRecompute();
    }));
  }
  // A failed list counts as one still loading.
  std::shared_ptr<const MergedChannelList> filtered = std::make_shared<const MergedChannelList>();
  std::vector<GroupInfo> groups;
  std::shared_ptr<const ParentalState> parental;
  try {
    const auto channels = scope_.read(channelsProvider);
    loaded_ = channels.hasValue();
    channels_ = loaded_ ? channels.value() : std::make_shared<const MergedChannelList>();
    const auto merged = scope_.read(mergedChannelsProvider);
    mergedCount_ = merged.hasValue() ? merged.value()->size() : 0;
    refreshing_ = !scope_.read(refreshingSourcesProvider)->isEmpty();
    filtered = scope_.read(filteredChannelsProvider);
    groups = *scope_.read(groupsProvider);
    parental = scope_.read(parentalProvider);
  } catch (...) {
    loaded_ = false;
    channels_ = std::make_shared<const MergedChannelList>();
    logCurrentException();
  }
  scan_ = scope_.read(scanControllerProvider)->progress;

  const auto selected = *scope_.read(selectedGroupProvider);
  groups_.clear();
  groups_.append(QVariantMap{{"key", QVariant()},
                             {"label", labelFor(std::nullopt)},
                             {"count", static_cast<int>(channels_->size())},
                             {"selected", !selected.has_value()}});
  for (const GroupInfo &g : groups) {
    groups_.append(QVariantMap{{"key", g.key},
                               {"label", labelFor(g.key)},
                               {"count", g.count},
                               {"selected", selected && *selected == g.key}});
  }

  ChannelGridModel::Decorations decorations;
  if (parental) decorations.isMarked = [parental](const MergedChannel &c) { return parental->isMarked(c); };
  decorations.currentProgramme = [this](const MergedChannel &c) {
    const NowNext programmes = nowNextFor(scope_, c);
    return programmes.current ? programmes.current->title : QString();
  };
  model_.update(filtered, decorations);
  emit changed();
}

QString ChannelsScreenController::labelFor(const std::optional<QString> &key) const {
  const AppLocalizations &l = currentLocalizations();
  const GroupMode mode = scope_.read(groupModeProvider);
  if (mode == GroupMode::category || !key) return groupDisplayName(l, key);
  if (key->isEmpty()) {
    return l.text(mode == GroupMode::country ? QStringLiteral("groupUnknownCountry")
                                             : QStringLiteral("groupUnknownLanguage"));
  }
  const auto meta = loadedMeta(scope_);
  const ChannelMeta empty;
  const ChannelMeta &m = meta ? *meta : empty;
  return mode == GroupMode::country ? countryLabel(l.localeName(), *key, m)
                                    : languageLabel(l.localeName(), *key, m);
}

int ChannelsScreenController::content() const {
  if (!loaded_ || (channels_->empty() && refreshing_)) return Loading;
  if (channels_->empty()) return mergedCount_ > 0 ? QualityEmpty : NoChannels;
  return Grid;
}

QString ChannelsScreenController::language() const { return currentLocalizations().localeName(); }

double ChannelsScreenController::scanFraction() const {
  if (!scan_ || scan_->total <= 0) return 0;
  return static_cast<double>(scan_->checked) / scan_->total;
}

QString ChannelsScreenController::scanText() const {
  if (!scanning()) return {};
  const AppLocalizations &l = currentLocalizations();
  return l.text(QStringLiteral("channelsChecking")) + u' ' +
         l.format(QStringLiteral("channelsCheckedProgress"),
                  {{"checked", QString::number(scan_->checked)},
                   {"total", QString::number(scan_->total)}});
}

int ChannelsScreenController::groupMode() const { return static_cast<int>(scope_.read(groupModeProvider)); }

int ChannelsScreenController::totalCount() const { return model_.rowCount(); }

QString ChannelsScreenController::countText() const {
  return currentLocalizations().channelCount(model_.rowCount());
}

bool ChannelsScreenController::showAdultLock() const {
  if (scope_.read(groupModeProvider) != GroupMode::category) return false;
  try {
    return !scope_.read(adultProvider)->isOpen && !scope_.read(adultSourceIdsProvider)->isEmpty();
  } catch (...) {
    return false;
  }
}

QString ChannelsScreenController::searchText() const { return *scope_.read(searchQueryProvider); }

void ChannelsScreenController::setGroupMode(int mode) {
  if (mode < 0 || mode > 2) return;
  scope_.notifier(groupModeProvider).set(static_cast<GroupMode>(mode));
}

void ChannelsScreenController::selectGroup(const QVariant &key) {
  scope_.notifier(selectedGroupProvider)
      .set(key.isNull() || !key.isValid() ? std::nullopt : std::optional<QString>(key.toString()));
}

void ChannelsScreenController::setSearchText(const QString &text) {
  scope_.notifier(searchQueryProvider).set(text);
}

void ChannelsScreenController::openAdultSection() { emit adultSectionRequested(); }

QVariantList ChannelsScreenController::playerChannels() const {
  QVariantList out;
  if (const auto &list = model_.channels()) {
    out.reserve(static_cast<qsizetype>(list->size()));
    for (const auto &c : *list) out.append(channelToVariant(*c));
  }
  return out;
}

QVariantMap ChannelsScreenController::channelAt(int row) const {
  const auto c = model_.channelAt(row);
  return c ? channelToVariant(*c) : QVariantMap{};
}

}  // namespace solvane
