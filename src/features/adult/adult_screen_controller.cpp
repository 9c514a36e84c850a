/*
 * Connects the adult section's page and the way into it to the program's providers. The page
 * controller rebuilds its cards, one-tap lists and PIN flag in update(), and that is the only
 * place its model changes: the actions just pass work to notifiers, the repository or the adding
 * functions. The way in is one coroutine that asks for the birth date if needed, then the PIN, and
 * only then opens the section and requests the page.
 */
#include "features/adult/adult_screen_controller.h"

#include "components/dialog_reply.h"
#include "components/parental_lock.h"
#include "core/detach.h"
#include "data/sources/source_repository.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/models/model_roles.h"
#include "domain/parental/parental.h"
#include "domain/settings/language.h"
#include "domain/sources/refreshing_sources.h"

#include <QPointer>
#include <QQuickItem>

#include <algorithm>

namespace solvane {

namespace {

// 0x2067 opens a right-to-left isolate, 0x2066 a left-to-right one, and 0x2069 closes either.
AdultSourcesModel::Row rowOf(const Source &s, bool refreshing, const AppLocalizations &l) {
  AdultSourcesModel::Row row;
  row.id = s.id;
  // Isolated in its own direction, so a Latin name keeps its brackets in a
  // right-to-left layout.
  row.name = (s.name.isRightToLeft() ? QChar(0x2067) : QChar(0x2066)) + s.name + QChar(0x2069);
  row.refreshing = refreshing;
  row.failed = s.lastError.has_value();
  // A stored error takes the place of the count, so a source that still has 120 channels from an
  // earlier load shows only the failure text.
  row.line = row.failed ? l.text(QStringLiteral("adultLoadFailed"))
                        : l.format(QStringLiteral("adultChannelCount"),
                                   {{QStringLiteral("count"), QString::number(s.channelCount)}});
  return row;
}

}  // namespace

void AdultSourcesModel::showAdultSources(const std::vector<Source> &sources,
                                         const QSet<std::int64_t> &refreshing, const AppLocalizations &l) {
  // The rows are built afresh on each call and handed over as a whole; sync() works by row id, and
  // its result decides whether countChanged is sent.
  std::vector<Row> next;
  for (const Source &s : adultSources(sources)) next.push_back(rowOf(s, refreshing.contains(s.id), l));
  if (sync(std::move(next))) emit countChanged();
}

namespace {

// Ties each role to its QML name and to the row field it reads. The id goes out as qint64, the
// type refresh() and remove() take back from QML.
const ModelRoles<AdultSourceRow> kAdultSourcesRoles{
    {AdultSourcesModel::SourceIdRole, "sourceId",
     [](const AdultSourceRow &r) { return QVariant::fromValue<qint64>(r.id); }},
    {AdultSourcesModel::NameRole, "name", &AdultSourceRow::name, kAlsoDisplay},
    {AdultSourcesModel::RefreshingRole, "refreshing", &AdultSourceRow::refreshing},
    {AdultSourcesModel::FailedRole, "failed", &AdultSourceRow::failed},
    {AdultSourcesModel::LineRole, "line", &AdultSourceRow::line},
};

}  // namespace

QVariant AdultSourcesModel::data(const QModelIndex &index, int role) const {
  return kAdultSourcesRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> AdultSourcesModel::roleNames() const { return kAdultSourcesRoles.names(); }

AdultScreenController::AdultScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(sourcesProvider);
  watch(refreshingSourcesProvider);
  watch(parentalProvider);
  watch(localizationsProvider);
  // Has to be called here and not in the base constructor, where a virtual call would not yet
  // reach this class's update().
  recomputeNow();
}

AdultScreenController::~AdultScreenController() = default;

void AdultScreenController::update() {
  const auto rows = readData(sourcesProvider);
  // Rows that cannot be read count as an empty list, so old cards are cleared instead of staying
  // on the page.
  const std::vector<Source> all = rows ? *rows : std::vector<Source>{};
  const auto refreshing = readSafely(refreshingSourcesProvider);
  const auto l = readSafely(localizationsProvider);
  model_.showAdultSources(all, refreshing ? **refreshing : QSet<std::int64_t>{},
                          l ? **l : AppLocalizations::forLanguage(kFallbackLanguage));
  QVariantList offered;
  for (const OneTapList &one : offeredOneTapLists(adultSources(all))) {
    offered.append(
        QVariantMap{{QStringLiteral("label"), one.label}, {QStringLiteral("address"), one.address}});
  }
  oneTap_ = offered;
  const auto parental = readSafely(parentalProvider);
  // False also when the parental state cannot be read.
  hasPin_ = parental && (*parental)->hasPin;
  // Sent on every run without comparing, so QML reads hasPin and oneTapLists again even if neither
  // changed.
  emit changed();
}

void AdultScreenController::lock() {
  if (scope()) scope()->notifier(adultProvider).lock();
}

void AdultScreenController::refresh(qint64 sourceId) {
  if (!scope()) return;
  // A failed refresh is stored on the source and shown on its card, so only
  // the log hears of it here.
  detach(scope()->notifier(refreshingSourcesProvider).refresh(sourceId));
}

void AdultScreenController::remove(qint64 sourceId) {
  if (!scope()) return;
  const auto rows = readData(sourcesProvider);
  if (!rows) return;
  const auto repository = readSafely(sourceRepositoryProvider);
  if (!repository) return;
  // deleteSource() takes the whole row, so the id is looked up first; an id that is no longer in
  // the list does nothing.
  for (const Source &s : *rows) {
    if (s.id == sourceId) detach((*repository)->deleteSource(s));
  }
}

void AdultScreenController::addOneTap(const QString &label, const QString &address) {
  // The task is given the scope and not this controller, so it does not depend on the page staying
  // open.
  if (scope()) detach(addAdultLink(*scope(), label, address));
}

void AdultScreenController::addPasted(const QString &text) {
  if (!scope()) return;
  const auto l = readSafely(localizationsProvider);
  // If the localizations cannot be read, the fallback language supplies the list's name, so adding
  // still goes ahead.
  const AppLocalizations &texts = l ? **l : AppLocalizations::forLanguage(kFallbackLanguage);
  detach(addPastedAdultSources(*scope(), text, texts.text(QStringLiteral("adultPastedList"))));
}

namespace {

// The item and the section are held as QPointers because either may be destroyed while a dialog is
// open; each is checked again after a wait before it is used. The scope is a plain pointer and
// must outlive the whole flow.
QCoro::Task<bool> openSection(ProviderScope *scope, QPointer<QQuickItem> context,
                              QPointer<AdultSection> section) {
  if (!scope || !context) co_return false;
  AdultController &adult = scope->notifier(adultProvider);
  if (!adult.state()->ageVerified) {
    QVariantMap picker;
    const QDate today = QDate::currentDate();
    picker.insert(QStringLiteral("minimumDate"), QDate(1900, 1, 1));
    picker.insert(QStringLiteral("maximumDate"), today);
    // The picker opens on 1 January thirty years back: in 2025 that is 1 January 1995.
    picker.insert(QStringLiteral("selectedDate"), QDate(today.year() - 30, 1, 1));
    picker.insert(QStringLiteral("helpText"),
                  scope->read(localizationsProvider)->text(QStringLiteral("adultBirthDate")));
    const QVariant chosen = co_await showModuleDialog(context, QStringLiteral("DatePickerDialog"), picker);
    // A dialog closed without a valid date ends the flow here, before verifyAge() is called, so
    // the question comes again next time.
    if (!chosen.canConvert<QDate>() || !chosen.toDate().isValid() || !context) co_return false;
    if (!co_await adult.verifyAge(chosen.toDate())) {
      if (context) co_await showModuleDialog(context, QStringLiteral("AdultBlockedDialog"));
      co_return false;
    }
  }
  if (!context) co_return false;
  // Lives in the coroutine's frame, so it stays valid for as long as askPin() is waiting.
  QmlPinDialogs dialogs(context);
  if (!co_await askPin(dialogs, *scope)) co_return false;
  // The section is opened before the signal, so the page never starts on a section that is still
  // closed.
  adult.open();
  if (!context || !section) co_return false;
  emit section->pageRequested();
  co_return true;
}

}  // namespace

AdultSection::AdultSection(ProviderScope *scope, QObject *parent) : ProviderController(scope, parent) {
  registerQmlTasks();
}

QCoro::QmlTask AdultSection::open(QQuickItem *context) { return openSection(scope(), context, this); }

}  // namespace solvane
