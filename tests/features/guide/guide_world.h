#pragma once

// A guide on a real database in a temporary folder, with the minute clock
// under the test's hand: channels, guide channels and programmes, and the
// providers the guide screens read.

#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_data.h"
#include "domain/guide/reminders.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace solvane::test {

// Named `name`, or after its key when that is empty.
inline MergedChannelPtr guideChannel(const QString &key, const QString &tvgId, const QString &name = {}) {
  auto row = std::make_shared<Channel>();
  row->setName(name.isEmpty() ? key : name);
  row->setUrl(QStringLiteral("http://127.0.0.1/s/") + key);
  row->setTvgId(tvgId);
  auto m = std::make_shared<MergedChannel>();
  m->key = key;
  m->name = row->name().toString();
  m->links.push_back(StreamLink{row, nullptr});
  return m;
}

struct GuideWorld {
  explicit GuideWorld(QDateTime start, int catchupDays = 0) : now(std::move(start)), days(catchupDays) {}

  // Stores the guide: one guide channel per id, `programmes` as given.
  void storeGuide(const QStringList &ids, std::vector<EpgProgramsCompanion> programmes) {
    std::vector<EpgChannelsCompanion> channels;
    for (const QString &id : ids) channels.push_back(EpgChannelsCompanion::insert(id, id + " TV", kUrl));
    test::await(db->replaceEpgSource(kUrl, std::move(channels), std::move(programmes)));
  }
  // Half-hour programmes "<id> <k>" from local midnight of `day`, `count` for
  // each id.
  void storeHalfHours(const QStringList &ids, QDate day, int count) {
    std::vector<EpgProgramsCompanion> programmes;
    const QDateTime origin(day, QTime(0, 0), Qt::LocalTime);
    for (const QString &id : ids) {
      for (int k = 0; k < count; ++k)
        programmes.push_back(
            programme(id, origin.addSecs(k * 1800), 30, QStringLiteral("%1 %2").arg(id).arg(k)));
    }
    storeGuide(ids, std::move(programmes));
  }
  static EpgProgramsCompanion programme(const QString &id, const QDateTime &start, int minutes,
                                        const QString &title) {
    return EpgProgramsCompanion::insert(id, start, start.addSecs(minutes * 60), title, kUrl);
  }

  // The scope; made on first use with the channels given by then.
  ProviderScope &scope() {
    if (scope_) return *scope_;
    const auto merged = AsyncValue<MergedChannelList>::data(channels);
    auto sink = tick;
    const QDateTime first = now;
    const int d = days;
    std::vector<Override> overrides{
        databaseProvider.overrideWithValue(db),
        prefsProvider.overrideWithValue(prefs),
        mergedChannelsProvider.overrideWithValue(merged),
        channelsProvider.overrideWithValue(merged),
        logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()),
        maxCatchupDaysProvider.overrideWith([d](Ref &) -> QCoro::Task<int> { co_return d; }),
        minuteTickerProvider.overrideWith([sink, first](Ref &, StreamSink<QDateTime> s) {
          *sink = s;
          s.data(first);
        }),
        reminderServiceProvider.overrideWith([this](Ref &) {
          return std::make_shared<ReminderService>(
              db, [this](const ReminderNotice &n) { notices.push_back(n); },
              [](const Reminder &r, int minutesLeft) {
                return std::pair<QString, QString>{QStringLiteral("%1 in %2").arg(r.title).arg(minutesLeft),
                                                   r.channelName};
              },
              [this] { return now; });
        }),
    };
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    scope_ = std::make_unique<ProviderScope>(std::move(overrides));
    return *scope_;
  }

  // Moves the clock and lets the minute clock tell it.
  void advanceTo(const QDateTime &t) {
    now = t;
    if (*tick) (*tick)->data(t);
  }

  static inline const QString kUrl = QStringLiteral("http://127.0.0.1/guide.xml");
  TempDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.file("tovin.sqlite"));
  std::shared_ptr<PreferenceStore> prefs = PreferenceStore::load(dir.file("preferences.json"));
  MergedChannelList channels;
  std::vector<Override> extra;  // more overrides for the scope
  QDateTime now;
  int days;
  std::vector<ReminderNotice> notices;
  std::shared_ptr<std::optional<StreamSink<QDateTime>>> tick =
      std::make_shared<std::optional<StreamSink<QDateTime>>>();

 private:
  std::unique_ptr<ProviderScope> scope_;
};

}  // namespace solvane::test
