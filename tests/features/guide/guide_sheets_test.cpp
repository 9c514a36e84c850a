/*
 * Checks what the guide's sheets offer for a programme, how a guide channel is searched and picked
 * by hand, and the life of a reminder from being added to firing and removal. Tests of plain
 * functions pass the time in; the reminder service instead reads GuideWorld's now, so a test sets
 * that and calls fireDue() itself. Rows written straight to the database get a fire time when
 * init() runs. Notices land in world.notices, where they are counted.
 */
#include "domain/guide/guide_sheets.h"
#include "domain/guide/reminders.h"
#include "features/guide/guide_sheet_controllers.h"
#include "features/guide/guide_world.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

const QDateTime kNow(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// The offsets are minutes from kNow and may be negative: -10 and 20 give a programme from 11:50 to
// 12:20, already running.
EpgProgram programme(const QString &title, int fromMinutes, int toMinutes, const QString &id = "one") {
  EpgProgram p;
  p.channelId = id;
  p.title = title;
  p.start = kNow.addSecs(fromMinutes * 60);
  p.stop = kNow.addSecs(toMinutes * 60);
  return p;
}

TEST(ProgramSheetActions, FollowTheProgrammesTimeAndCatchUp) {
  struct Case {
    const char *what;
    int from, to;
    bool canCatchup;
    bool catchup, running, record, reminder;
  };
  const Case cases[] = {
      {"ended, replayable", -60, -30, true, true, false, false, false},
      {"ended, not replayable", -60, -30, false, false, false, false, false},
      {"running, replayable", -10, 20, true, true, true, true, false},
      {"running, not replayable", -10, 20, false, false, true, true, false},
      {"future: never catch-up", 10, 40, true, false, true, true, true},
      {"future, not replayable", 10, 40, false, false, true, true, true},
      {"starts now: begun, no reminder", 0, 30, false, false, true, true, false},
  };
  for (const Case &c : cases) {
    const ProgramSheetActions a = programSheetActions(programme("p", c.from, c.to), kNow, c.canCatchup);
    EXPECT_EQ(a.catchup, c.catchup) << c.what;
    // The running flag qualifies a catch-up, so it is compared just where catch-up is offered; in
    // the other cases its value is left open.
    if (a.catchup) {
      EXPECT_EQ(a.running, c.running) << c.what;
    }
    EXPECT_EQ(a.record, c.record) << c.what;
    EXPECT_EQ(a.reminder, c.reminder) << c.what;
  }
}

TEST(MatchDialogChannels, SearchesEveryNameAndTheIdAndSortsByNames) {
  auto channel = [](const char *id, const char *names) {
    EpgChannel c;
    c.id = QString::fromUtf8(id);
    c.names = QString::fromUtf8(names);
    return c;
  };
  // The spellings of arte test the sort: in code units a lower-case a comes after all capitals, so
  // "arte kids" goes last, behind "Kan 11".
  const std::vector<EpgChannel> all = {channel("kan11.il", "Kan 11\nKAN"),
                                       channel("arte.fr", "Arte\nARTE HD"), channel("bbc1.uk", "BBC One"),
                                       channel("Zed.tv", "arte kids")};
  auto ids = [&](const QString &search) {
    QStringList out;
    for (const EpgChannel &c : matchDialogChannels(all, search)) out.append(c.id);
    return out;
  };
  // Blanks are trimmed, so this search is empty and lets all four channels through.
  EXPECT_EQ(ids("   "), (QStringList{"arte.fr", "bbc1.uk", "kan11.il", "Zed.tv"}));  // code-unit order
  EXPECT_EQ(ids(" ARTE "), (QStringList{"arte.fr", "Zed.tv"}));
  EXPECT_EQ(ids("hd"), (QStringList{"arte.fr"}));   // a second display name
  EXPECT_EQ(ids(".UK"), (QStringList{"bbc1.uk"}));  // the id
  EXPECT_EQ(firstDisplayName("Kan 11\nKAN"), QStringLiteral("Kan 11"));
}

TEST(GuideMatchController, MarksTheCurrentMatchAndWritesThePick) {
  test::GuideWorld world(kNow);
  world.storeGuide({"one", "two"}, {});
  world.channels = {test::guideChannel("a", "one")};
  GuideMatchController dialog(&world.scope(), nullptr);
  dialog.setChannelKey("a");
  auto selected = [&] {
    QStringList out;
    for (int i = 0; i < dialog.model()->rowCount(); ++i) {
      const QModelIndex index = dialog.model()->index(i);
      if (index.data(GuideMatchModel::SelectedRole).toBool())
        out.append(index.data(GuideMatchModel::IdRole).toString());
    }
    return out;
  };
  // The automatic match is shown as selected.
  ASSERT_TRUE(test::waitUntil([&] { return selected() == QStringList{"one"}; }));
  int picks = 0;
  QObject::connect(&dialog, &GuideMatchController::picked, [&] { ++picks; });
  dialog.pick(QString());  // "No guide": nothing is selected
  // The signal and the model's new state are awaited together, since neither proves that the other
  // has arrived.
  ASSERT_TRUE(test::waitUntil([&] { return picks == 1 && selected().isEmpty(); }));
  dialog.pick(QStringLiteral("two"));
  ASSERT_TRUE(test::waitUntil([&] { return picks == 2 && selected() == QStringList{"two"}; }));
  // An invalid QVariant goes back to the automatic match, whereas the empty string above is itself
  // a choice. Treating the two alike would lose one of them.
  dialog.pick(QVariant());  // "Auto" again
  ASSERT_TRUE(test::waitUntil([&] { return picks == 3 && selected() == QStringList{"one"}; }));
}

struct ReminderFixture : ::testing::Test {
  test::GuideWorld world{kNow};
  MergedChannelPtr channel = test::guideChannel("a", "one");
  // The scope's override builds this service with world.now as its clock and world.notices as its
  // outlet.
  ReminderService &service() { return *world.scope().read(reminderServiceProvider); }
  std::vector<Reminder> stored() {
    std::optional<std::vector<Reminder>> got;
    auto watch = world.db->watchReminders();
    // The watch is live, so the first result is kept and later ones are ignored. It is declared
    // after got and destroyed before it, so got outlives the callback that writes to it.
    watch->onData([&](const std::shared_ptr<const std::vector<Reminder>> &rows) {
      if (!got) got = *rows;
    });
    // ASSERT_TRUE cannot stand in a function that returns a value, so a timeout is recorded and an
    // empty list returned.
    EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    return got.value_or(std::vector<Reminder>{});
  }
};

TEST_F(ReminderFixture, AStartAtTheClockIsRefusedAndALateOneFiresFiveSecondsOnOnce) {
  EXPECT_FALSE(test::await(addReminder(world.scope(), channel, programme("now", 0, 30))));
  EXPECT_TRUE(stored().empty());

  // The start is 3 minutes away, less than the usual lead of 5, so the regular fire time, 11:58,
  // has already passed. The notice is set for 5 seconds from now instead.
  ASSERT_TRUE(test::await(addReminder(world.scope(), channel, programme("soon", 3, 30))));
  const std::vector<Reminder> rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].start, kNow.addSecs(180));  // its real start
  EXPECT_EQ(rows[0].epgChannelId, QStringLiteral("one"));
  EXPECT_EQ(service().fireTimeOf(rows[0].id), kNow.addSecs(5));

  // One second early nothing may fire; at the exact fire time it must.
  world.now = kNow.addSecs(4);
  service().fireDue();
  EXPECT_TRUE(world.notices.empty());
  world.now = kNow.addSecs(5);
  service().fireDue();
  ASSERT_EQ(world.notices.size(), 1u);
  EXPECT_EQ(world.notices[0].channelKey, QStringLiteral("a"));
  // Composed when it fires: the minutes really left (2 min 55 s, so 3).
  EXPECT_EQ(world.notices[0].title, QStringLiteral("soon in 3"));
  // Neither the timer, a second start-up nor another schedule brings it back.
  service().fireDue();
  test::await(service().init());
  service().schedule(rows[0], kNow);
  service().fireDue();
  EXPECT_EQ(world.notices.size(), 1u);
}

TEST_F(ReminderFixture, StoredRemindersOfAnEarlierRunAreScheduledAtStartUp) {
  test::await(
      world.db->addReminder(RemindersCompanion::insert("a", "a", "one", "Later", kNow.addSecs(3600))));
  test::await(world.db->addReminder(RemindersCompanion::insert("a", "a", "one", "Gone", kNow.addSecs(-60))));
  test::await(service().init());
  const std::vector<Reminder> rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  // The order of the rows is not assumed, so each is told by its title.
  const Reminder &gone = rows[0].title == "Gone" ? rows[0] : rows[1];
  const Reminder &later = rows[0].title == "Gone" ? rows[1] : rows[0];
  // The notice is due 5 minutes before the start at 13:00, so at 12:55.
  EXPECT_EQ(service().fireTimeOf(later.id), kNow.addSecs(3600 - 300));
  // A start in the past gets no fire time, though its row stays stored.
  EXPECT_FALSE(service().fireTimeOf(gone.id));
  // The in-app notice reaches the screens through its provider.
  world.now = kNow.addSecs(3600 - 300);
  service().fireDue();
  ASSERT_EQ(world.notices.size(), 1u);

  // Removing cancels the notice and deletes the row.
  test::await(
      world.db->addReminder(RemindersCompanion::insert("a", "a", "one", "Other", kNow.addSecs(7200))));
  test::await(service().init());
  Reminder other;
  for (const Reminder &r : stored()) {
    if (r.title == "Other") other = r;
  }
  ASSERT_TRUE(service().fireTimeOf(other.id));
  test::await(removeReminder(world.scope(), other));
  EXPECT_FALSE(service().fireTimeOf(other.id));
  // Three rows less one: Gone and Later stay, though Later has fired.
  EXPECT_EQ(stored().size(), 2u);
}

TEST(ReminderFor, MatchesKeyStartAndTitleButNotTheGuideId) {
  const MergedChannelPtr channel = test::guideChannel("a", "one");
  Reminder r;
  r.channelKey = "a";
  r.title = "Film";
  r.start = kNow.addSecs(600);
  // The programmes below carry guide id one, so a hit proves that this field is ignored.
  r.epgChannelId = "elsewhere";
  const std::vector<Reminder> list = {r};
  EXPECT_NE(reminderFor(list, *channel, programme("Film", 10, 40)), nullptr);
  EXPECT_EQ(reminderFor(list, *channel, programme("Film (renamed)", 10, 40)), nullptr);
  EXPECT_EQ(reminderFor(list, *channel, programme("Film", 11, 40)), nullptr);
  EXPECT_EQ(reminderFor(list, *test::guideChannel("b", "one"), programme("Film", 10, 40)), nullptr);
}

TEST(ReminderNoticeTexts, NameTheProgrammeTheMinutesLeftAndTheChannel) {
  const auto [title, body] =
      reminderNoticeTexts(AppLocalizations::forLanguage(Language::en), "Film", "Kan 11", 5);
  EXPECT_EQ(title, QStringLiteral("\"Film\" starts in 5 minutes"));
  EXPECT_EQ(body, QStringLiteral("On Kan 11. Tap to watch."));
  struct Case {
    Language language;
    int minutes;
    const char *title;
  };
  for (const Case &c : std::initializer_list<Case>{
           {Language::en, 1, "\"Film\" starts in 1 minute"},
           {Language::en, 0, "\"Film\" starts now"},
           {Language::ru, 5, "«Film» начнётся через 5 минут"},
           {Language::ru, 2, "«Film» начнётся через 2 минуты"},
           {Language::ru, 1, "«Film» начнётся через 1 минуту"},
           {Language::he, 2, "\"\u2068Film\u2069\" מתחיל בעוד שתי דקות"},
           {Language::he, 4, "\"\u2068Film\u2069\" מתחיל בעוד 4 דקות"},
           {Language::ar, 2, "\"\u2068Film\u2069\" يبدأ بعد دقيقتين"},
           {Language::ar, 3, "\"\u2068Film\u2069\" يبدأ بعد 3 دقائق"},
           {Language::ar, 0, "\"\u2068Film\u2069\" يبدأ الآن"},
       }) {
    EXPECT_EQ(
        reminderNoticeTexts(AppLocalizations::forLanguage(c.language), "Film", "Kan 11", c.minutes).first,
        QString::fromUtf8(c.title))
        << c.minutes;
  }
}

TEST(ReminderMinutesLeft, RoundsUpAndIsZeroOnceBegun) {
  EXPECT_EQ(reminderMinutesLeft(kNow.addSecs(300), kNow), 5);
  // 10 ms under 5 minutes still counts as 5, so a notice that fires slightly late names the full
  // lead.
  EXPECT_EQ(reminderMinutesLeft(kNow.addMSecs(299'990), kNow), 5);
  EXPECT_EQ(reminderMinutesLeft(kNow.addSecs(115), kNow), 2);
  EXPECT_EQ(reminderMinutesLeft(kNow.addSecs(1), kNow), 1);
  EXPECT_EQ(reminderMinutesLeft(kNow, kNow), 0);
  EXPECT_EQ(reminderMinutesLeft(kNow.addSecs(-30), kNow), 0);
}

}  // namespace
}  // namespace solvane
