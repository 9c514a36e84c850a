#include "features/channels/channels_screen_controller.h"

#include "app/l10n_bridge.h"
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
    : QObject(parent), scope_(rootScope()), feed_(ChannelsTabFeed::create()) {
  const auto queue = [this](const auto &, const auto &) {
    if (recomputeQueued_) return;
    recomputeQueued_ = true;
    QTimer::singleShot(0, this, [this] { recompute(); });
  };
  subscriptions_.push_back(scope_.listen(groupModeProvider, queue));
  subscriptions_.push_back(scope_.listen(selectedGroupProvider, queue));
  subscriptions_.push_back(scope_.listen(searchQueryProvider, queue));
  feed_->attach([this, queue] { queue(0, 0); });
  connect(L10n::create(nullptr, nullptr), &L10n::languageChanged, this, [this] { recompute(); });
  recompute();
}

ChannelsScreenController::~ChannelsScreenController() = default;

void ChannelsScreenController::recompute() {
  recomputeQueued_ = false;
  data_ = feed_->data();
  const GroupMode mode = scope_.read(groupModeProvider);
  if (mode != GroupMode::category && !metaWatched_) {
    metaWatched_ = true;
    // The metadata loads the first time another mode is chosen.
    subscriptions_.push_back(scope_.listen(channelMetaProvider, [this](const auto &, const auto &) {
      recompute();
    }));
  }
  const auto keys = std::make_shared<const GroupKeyFunction>(
      mode, mode == GroupMode::category ? nullptr : loadedMeta(scope_), nullptr);
  const auto channels = data_.channels ? data_.channels : std::make_shared<const MergedChannelList>();
  const auto selected = *scope_.read(selectedGroupProvider);
  const auto filtered = filterChannels(channels, selected, *scope_.read(searchQueryProvider), *keys);

  groups_.clear();
  groups_.append(QVariantMap{{"key", QVariant()},
                             {"label", labelFor(std::nullopt)},
                             {"count", static_cast<int>(channels->size())},
                             {"selected", !selected.has_value()}});
  for (const GroupInfo &g : groupChannels(*channels, *keys)) {
    groups_.append(QVariantMap{{"key", g.key},
                               {"label", labelFor(g.key)},
                               {"count", g.count},
                               {"selected", selected && *selected == g.key}});
  }

  ChannelGridModel::Decorations decorations;
  decorations.isMarked = [this](const MergedChannel &c) { return feed_->isMarked(c); };
  decorations.currentProgramme = [this](const MergedChannel &c) { return feed_->currentProgramme(c); };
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
  if (!data_.loaded || !data_.channels || (data_.channels->empty() && data_.refreshing)) return Loading;
  if (data_.channels->empty()) return data_.mergedCount > 0 ? QualityEmpty : NoChannels;
  return Grid;
}

double ChannelsScreenController::scanFraction() const {
  if (!data_.scanTotal || *data_.scanTotal <= 0) return 0;
  return static_cast<double>(data_.scanChecked.value_or(0)) / *data_.scanTotal;
}

QString ChannelsScreenController::scanText() const {
  if (!scanning()) return {};
  const AppLocalizations &l = currentLocalizations();
  return l.text(QStringLiteral("channelsChecking")) + u' ' +
         l.format(QStringLiteral("channelsCheckedProgress"),
                  {{"checked", QString::number(data_.scanChecked.value_or(0))},
                   {"total", QString::number(*data_.scanTotal)}});
}

int ChannelsScreenController::groupMode() const { return static_cast<int>(scope_.read(groupModeProvider)); }

int ChannelsScreenController::totalCount() const { return model_.rowCount(); }

QString ChannelsScreenController::countText() const {
  return currentLocalizations().channelCount(model_.rowCount());
}

bool ChannelsScreenController::showAdultLock() const {
  return data_.showAdultLock && scope_.read(groupModeProvider) == GroupMode::category;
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

void ChannelsScreenController::openAdultSection() { feed_->openAdultSection(); }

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
