/*
 * Turns provider state into what the health page and the hidden channels page show. Each
 * controller watches its providers, and update() copies their values into members, refills its
 * list model and then emits changed(). The invokable methods work the other way: they ask the scan
 * or replacement controller for work, whose progress returns through the watched providers. Values
 * that are not available are replaced by empty ones, so a page can be shown before everything has
 * loaded.
 */
#include "features/health/health_screens.h"

#include "core/detach.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/health_labels.h"
#include "domain/models/model_roles.h"
#include "domain/settings/language.h"
#include "l10n/app_localizations.h"

namespace solvane {

namespace {

// Falls back to the fallback language, so callers can format texts before the localizations are
// available.
const AppLocalizations &languageOf(const AppLocalizations *l) {
  return l ? *l : AppLocalizations::forLanguage(kFallbackLanguage);
}

// A missing status and unknown both end as "muted", while dead and geoBlocked share "bad".
QString toneOf(std::optional<HealthStatus> status) {
  if (!status) return QStringLiteral("muted");
  switch (*status) {
    case HealthStatus::ok: return QStringLiteral("good");
    case HealthStatus::slow: return QStringLiteral("slow");
    case HealthStatus::dead:
    case HealthStatus::geoBlocked: return QStringLiteral("bad");
    case HealthStatus::unknown: break;
  }
  return QStringLiteral("muted");
}

}  // namespace

// --- Health page ---

SourceHealthModel::SourceHealthModel(QObject *parent) : KeyedListModel(parent) {}

// The count signal depends on what sync() reports, so an update that only alters tiles in place
// need not disturb bindings on count.
void SourceHealthModel::showSourceHealth(std::vector<Row> tiles) {
  if (sync(std::move(tiles))) emit countChanged();
}

namespace {

// Both data() and roleNames() read this table, so a role added to the enum also needs an entry
// here to reach QML.
const ModelRoles<SourceHealthTile> kSourceHealthRoles{
    {SourceHealthModel::SourceIdRole, "sourceId",
     [](const SourceHealthTile &r) { return static_cast<qlonglong>(r.sourceId); }},
    {SourceHealthModel::TitleRole, "title", &SourceHealthTile::title, kAlsoDisplay},
    {SourceHealthModel::SubtitleRole, "subtitle", &SourceHealthTile::subtitle},
    {SourceHealthModel::FractionRole, "fraction",
     [](const SourceHealthTile &r) { return r.fraction.value_or(-1.0); }},  // -1: no bar
};

}  // namespace

QVariant SourceHealthModel::data(const QModelIndex &index, int role) const {
  return kSourceHealthRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> SourceHealthModel::roleNames() const { return kSourceHealthRoles.names(); }

HealthScreenController::HealthScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  // Each provider that update() reads is watched here; one left out would not trigger a refresh
  // when it changes. The closing recomputeNow() fills the members without waiting for a first
  // change.
  watch(localizationsProvider);
  watch(scanControllerProvider);
  watch(replacementControllerProvider);
  watch(hiddenChannelsProvider);
  watch(sourcesProvider);
  watch(sourceHealthProvider);
  recomputeNow();
}

void HealthScreenController::update() {
  const auto l10n = readSafely(localizationsProvider);
  const AppLocalizations &l = languageOf(l10n ? *l10n : nullptr);
  const auto scan = readSafely(scanControllerProvider);
  // Progress and summary are separate: a scan in progress is what makes scanning() true, while the
  // summary feeds the last-check text and the counts.
  scan_ = scan ? (*scan)->progress : std::nullopt;
  summary_ = scan ? (*scan)->summary : std::nullopt;
  lastCheckText_ = solvane::lastCheckText(l, summary_);
  const auto replacement = readSafely(replacementControllerProvider);
  replacement_ = replacement ? **replacement : ReplacementState{};
  const auto hidden = readSafely(hiddenChannelsProvider);
  hiddenCount_ = hidden ? static_cast<int>((*hidden)->size()) : 0;
  const auto sources = readData(sourcesProvider);
  const auto health = readSafely(sourceHealthProvider);
  // Without sources the list is emptied. With sources but no health data yet, the tiles are still
  // built, from an empty health map.
  sources_.showSourceHealth(sources ? sourceHealthTiles(l, *sources, health ? **health : SourceHealthMap{})
                                    : std::vector<SourceHealthTile>{});
  // Emitted last, because the bound properties read the members at that moment and would otherwise
  // pick up a mix of old and new values.
  emit changed();
}

// Without a scan the fraction is 0, so the total is used only while there is progress to measure.
double HealthScreenController::scanFraction() const {
  return scan_ ? progressFraction(scan_->checked, scan_->total) : 0;
}

// QML reads these by position, so the order is part of the interface. The list is empty, not five
// zeros, when there is no summary.
QVariantList HealthScreenController::summaryCounts() const {
  if (!summary_) return {};
  return {summary_->checked, summary_->working, summary_->broken, summary_->stoppedWorking,
          summary_->cameBack};
}

// The task is detached: this returns without waiting for the scan, and the outcome arrives through
// update().
void HealthScreenController::scanAll() {
  if (scope()) detach(scope()->notifier(scanControllerProvider).start(true));
}

void HealthScreenController::stop() {
  if (scope()) scope()->notifier(scanControllerProvider).stop();
}

void HealthScreenController::findReplacements() {
  if (scope()) detach(scope()->notifier(replacementControllerProvider).run());
}

// --- Hidden channels ---

HiddenChannelsModel::HiddenChannelsModel(QObject *parent) : KeyedListModel(parent) {}

void HiddenChannelsModel::showHiddenChannels(const MergedChannelList &channels, const AppLocalizations &l) {
  std::vector<Row> next;
  next.reserve(channels.size());
  for (const MergedChannelPtr &c : channels) {
    // The first link stands for the whole channel: its status decides both subtitle and tone. Each
    // channel therefore needs at least one link.
    const auto status = c->links.front().status();
    next.push_back(Row{c->key, c->name, c->logo.value_or(QString()),
                       hiddenChannelSubtitle(l, status, static_cast<int>(c->links.size())), toneOf(status)});
  }
  if (sync(std::move(next))) emit countChanged();
}

namespace {

const ModelRoles<HiddenChannelRow> kHiddenChannelsRoles{
    {HiddenChannelsModel::KeyRole, "channelKey", &HiddenChannelRow::key},
    {HiddenChannelsModel::NameRole, "name", &HiddenChannelRow::name, kAlsoDisplay},
    {HiddenChannelsModel::LogoRole, "logo", &HiddenChannelRow::logo},
    {HiddenChannelsModel::SubtitleRole, "subtitle", &HiddenChannelRow::subtitle},
    {HiddenChannelsModel::ToneRole, "tone", &HiddenChannelRow::tone},
};

}  // namespace

QVariant HiddenChannelsModel::data(const QModelIndex &index, int role) const {
  return kHiddenChannelsRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> HiddenChannelsModel::roleNames() const { return kHiddenChannelsRoles.names(); }

// The list starts out empty instead of null, so hidden_ can be dereferenced at any time.
HiddenChannelsController::HiddenChannelsController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent), hidden_(std::make_shared<const MergedChannelList>()) {
  watch(localizationsProvider);
  watch(hiddenChannelsProvider);
  watch(scanControllerProvider);
  recomputeNow();
}

void HiddenChannelsController::update() {
  const auto l10n = readSafely(localizationsProvider);
  const auto hidden = readSafely(hiddenChannelsProvider);
  // Kept as the shared list itself, since tryAgain() indexes it by row and playerChannels() passes
  // it on. It is replaced together with the model's rows below, which keeps both in step.
  hidden_ = hidden ? *hidden : std::make_shared<const MergedChannelList>();
  const auto scan = readSafely(scanControllerProvider);
  scanning_ = scan && (*scan)->progress.has_value();
  model_.showHiddenChannels(*hidden_, languageOf(l10n ? *l10n : nullptr));
  emit changed();
}

void HiddenChannelsController::tryAgain(int row) {
  // The row comes from QML and may be outdated once the list has shrunk, so it is checked against
  // the current list.
  if (!scope() || row < 0 || row >= static_cast<int>(hidden_->size())) return;
  QStringList urls;
  for (const StreamLink &link : (*hidden_)[static_cast<std::size_t>(row)]->links)
    urls.append(link.channel->url().toString());
  // The addresses are collected first and moved into the call, so the scan does not depend on
  // hidden_, which an update may replace meanwhile.
  detach(scope()->notifier(scanControllerProvider).start(std::move(urls)));
}

}  // namespace solvane
