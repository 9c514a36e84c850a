/*
 * Turns the channel, group, favourite and history providers into one home page state that QML
 * reads through properties and row models. The constructor registers the providers and computes
 * once. After that a change leads to update(), which rebuilds the model from fresh inputs, refills
 * the rows and then emits changed(). The row objects outlive each rebuild, so views stay bound to
 * the same objects while the contents change. Actions such as toggling a favourite leave this
 * state alone, and their result comes back through the watched providers.
 */
#include "features/home/home_screen_controller.h"

#include "core/detach.h"
#include "domain/channels/channel_variant.h"
#include "domain/channels/channels_content.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/now_next.h"
#include "domain/home/favorites.h"
#include "domain/settings/language.h"
#include "domain/settings/tv_mode.h"

namespace solvane {

HomeScreenController::HomeScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  // content() depends on failed(), but its property notifies through changed(), so a failure has
  // to be passed on as changed().
  connect(this, &ProviderController::failureChanged, this, &HomeScreenController::changed);
  watch(localizationsProvider);
  watch(channelsProvider);
  watch(mergedChannelsProvider);
  watch(groupsProvider);
  watch(groupKeysProvider);
  watch(groupModeProvider);
  watch(continueWatchingProvider);
  watch(favoriteChannelsProvider);
  watch(favoriteKeysProvider);
  watch(isTvProvider);
  if (scope) {
    try {
      // A guide change queues an update instead of rebuilding on the spot. If listening throws,
      // the failure is noted and construction goes on to the first compute.
      for (Subscription &s : listenNowNext(*scope, [this] { queueUpdate(); })) keep(std::move(s));
    } catch (...) {
      noteFailure(std::current_exception());
    }
  }
  recomputeNow();
}

HomeScreenController::~HomeScreenController() = default;

const AppLocalizations &HomeScreenController::localizations() const {
  // Until a read of the localizations has succeeded, l_ is null and the fallback language serves.
  return l_ ? *l_ : AppLocalizations::forLanguage(kFallbackLanguage);
}

void HomeScreenController::update() {
  // A failed read keeps the earlier texts, whereas the TV flag and the favourite keys below drop
  // back to false and null.
  if (const auto l = readSafely(localizationsProvider)) l_ = *l;
  const auto tv = readSafely(isTvProvider);
  tv_ = tv && *tv;
  const auto keys = readSafely(favoriteKeysProvider);
  favoriteKeys_ = keys ? *keys : nullptr;

  // Built anew on each run, so a list that cannot be read stays at its default instead of carrying
  // over the previous value.
  HomeInputs in;
  in.shown = readData(channelsProvider);
  const auto merged = readData(mergedChannelsProvider);
  in.mergedCount = merged ? merged->size() : 0;
  if (const auto cw = readSafely(continueWatchingProvider)) in.continueWatching = *cw;
  if (const auto fav = readSafely(favoriteChannelsProvider)) in.favorites = *fav;
  if (const auto groups = readSafely(groupsProvider)) in.groups = *groups;
  if (const auto groupKeys = readSafely(groupKeysProvider)) in.keys = *groupKeys;
  model_ = buildHomeModel(in);

  ChannelGridModel::Decorations decorations;
  // Cleared first, so a page without a featured channel or without a scope shows no title from an
  // earlier run.
  heroProgramme_.clear();
  if (ProviderScope *providers = scope()) {
    // The function goes along with the row models and holds the scope as a plain pointer, which is
    // why the scope must outlive the controller.
    decorations.currentProgramme = [providers](const MergedChannel &c) {
      const NowNext programmes = nowNextFor(*providers, c);
      return programmes.current ? programmes.current->title : QString();
    };
    if (model_.hero) heroProgramme_ = decorations.currentProgramme(*model_.hero);
  }
  const AppLocalizations &l = localizations();
  continueWatching_.setTitleAndChannels(l.text(QStringLiteral("homeContinueWatching")),
                                        model_.continueWatching, decorations);
  favorites_.setTitleAndChannels(l.text(QStringLiteral("homeFavorites")), model_.favorites, decorations);
  updateGroupRows(decorations);
  emit changed();
}

void HomeScreenController::updateGroupRows(const ChannelGridModel::Decorations &decorations) {
  const auto mode = readSafely(groupModeProvider);
  const GroupMode groupMode = mode ? *mode : GroupMode::category;
  std::shared_ptr<const ChannelMeta> meta;
  if (groupMode != GroupMode::category) {
    // Country and language names come from the metadata, loaded on first need.
    if (!metaWatched_) {
      // update() runs many times, so the flag limits the registration to one. It stays set when
      // the mode goes back to category.
      metaWatched_ = true;
      watch(channelMetaProvider);
    }
    if (const auto loaded = readData(channelMetaProvider)) meta = *loaded;
  }
  // Stands in until the metadata arrives, so groupLabel() has an object to read. The watch above
  // then brings another update with the real names.
  const ChannelMeta noMeta;
  std::vector<HomeGroupRowEntry> entries;
  QHash<QString, HomeRow *> kept;
  for (const HomeGroupRow &g : model_.groupRows) {
    // Taking a row out of the old map leaves only the vanished ones behind. With old keys A and B
    // and new groups B and C, B's row is reused, C gets a new one and A remains for deletion.
    HomeRow *row = rowsByKey_.take(g.key);
    if (!row) row = new HomeRow(g.key, this);
    row->setTitleAndChannels(groupLabel(localizations(), groupMode, g.key, meta ? *meta : noMeta), g.channels,
                             decorations);
    kept.insert(g.key, row);
    entries.push_back({g.key, row});
  }
  groupRows_.showGroupRows(std::move(entries));
  // The rows left over are no longer in the list a view reads.
  for (HomeRow *gone : std::as_const(rowsByKey_)) gone->deleteLater();
  rowsByKey_ = std::move(kept);
}

int HomeScreenController::content() const {
  // A failure outranks whatever the model says, even when a page was built earlier.
  if (failed()) return Failed;
  switch (model_.content) {
    case HomeContent::loading: return Loading;
    case HomeContent::qualityEmpty: return QualityEmpty;
    case HomeContent::page: return Page;
  }
  return Loading;
}

QString HomeScreenController::heroLogo() const {
  return model_.hero ? model_.hero->logo.value_or(QString()) : QString();
}

bool HomeScreenController::heroFavorite() const {
  // With no key set available the featured channel counts as not being a favourite.
  return model_.hero && favoriteKeys_ && favoriteKeys_->contains(model_.hero->key);
}

void HomeScreenController::toggleHeroFavorite() {
  if (model_.hero && scope()) detach(solvane::toggleFavorite(*scope(), *model_.hero));
}

QVariant HomeScreenController::multiviewChannel() const {
  if (!model_.continueWatching || model_.continueWatching->empty()) return {};
  return channelToVariant(model_.continueWatching->front());
}

}  // namespace solvane
