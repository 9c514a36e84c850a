// What the guide grid draws: in Hebrew time still runs left to right with
// the channel column at the left, while the cells, blocks and the reminders
// sheet read right to left; programmes of a few minutes show no scraps of
// text.

#include "features/guide/gui/guide_view.h"

#include <QImage>

#include <gtest/gtest.h>

namespace solvane {
namespace {

QRectF sceneRect(const QQuickItem *item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The columns of `rect` (in `image`) holding text-bright pixels.
std::pair<int, int> brightSpan(const QImage &image, const QRectF &rect) {
  int first = -1;
  int last = -1;
  const QRect r = rect.toAlignedRect().intersected(image.rect());
  for (int x = r.left(); x <= r.right(); ++x) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      if (qGray(image.pixel(x, y)) > 140) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

QQuickItem *named(QQuickItem *root, const QString &name, const std::function<bool(QQuickItem *)> &also = {}) {
  return test::findVisual(
      root, [&](QQuickItem *i) { return i->objectName() == name && i->isVisible() && (!also || also(i)); });
}

QQuickItem *blockOf(QQuickItem *item) {
  while (item && !QByteArray(item->metaObject()->className()).startsWith("GuideProgramBlock"))
    item = item->parentItem();
  return item;
}

QQuickItem *titled(QQuickItem *body, const QString &title) {
  return named(body, QStringLiteral("guideBlockTitle"),
               [&](QQuickItem *i) { return i->property("text") == title; });
}

class GuideDirection : public ::testing::TestWithParam<const char *> {};

TEST_P(GuideDirection, TimeRunsLeftToRightAndTheTextsReadInTheLanguage) {
  const bool rtl = QString::fromLatin1(GetParam()) == QLatin1String("he");
  const QDateTime now = QDateTime::currentDateTime();
  test::GuideWorld world(now, 1);
  const QDateTime half(now.date(), QTime(now.time().hour(), now.time().minute() < 30 ? 0 : 30),
                       Qt::LocalTime);
  const QString hebrew = QString::fromUtf8("חדשות הערב עם סיכום מלא של היום");
  const QString latin = QStringLiteral("Evening news with the whole day");
  std::vector<EpgProgramsCompanion> programmes;
  for (int k = -2; k < 8; ++k) {
    programmes.push_back(test::GuideWorld::programme("one", half.addSecs(k * 1800), 30,
                                                     hebrew + QStringLiteral(" %1").arg(k + 2)));
    programmes.push_back(test::GuideWorld::programme("two", half.addSecs(k * 1800), 30,
                                                     latin + QStringLiteral(" %1").arg(k + 2)));
    programmes.push_back(test::GuideWorld::programme("three", half.addSecs(k * 1800), 30,
                                                     QStringLiteral("Kan %1").arg(k + 2)));
  }
  world.storeGuide({"one", "two", "three"}, std::move(programmes));
  world.channels = {test::guideChannel("a", "one", QString::fromUtf8("ערוץ החדשות")),
                    test::guideChannel("b", "two", QStringLiteral("News")),
                    test::guideChannel("c", "three", QStringLiteral("Kan"))};
  test::await(world.db->addReminder(
      RemindersCompanion::insert("b", "News", "two", latin + QStringLiteral(" 6"), half.addSecs(4 * 1800))));
  QQuickView view;
  test::GuideView guide;
  ASSERT_TRUE(test::openGuide(world, QString::fromLatin1(GetParam()), view, guide));

  // The channel column at the grid's left, the programmes to its right.
  const QRectF grid = sceneRect(guide.grid);
  const QRectF column = sceneRect(guide.column);
  EXPECT_NEAR(column.left(), grid.left(), 0.5);
  EXPECT_LE(column.right(), sceneRect(guide.body).left());
  if (rtl) {
    EXPECT_LT(grid.left(), view.width() / 4);  // the rail is at the right
  }

  // Later programmes stand further right.
  QQuickItem *first = nullptr;
  QQuickItem *second = nullptr;
  ASSERT_TRUE(test::waitFor("two blocks in view", [&] {
    first = titled(guide.body, latin + QStringLiteral(" 3"));
    second = titled(guide.body, latin + QStringLiteral(" 4"));
    return first && second;
  }));
  EXPECT_LT(sceneRect(blockOf(first)).right(), sceneRect(blockOf(second)).left() + 0.5);

  // Inside a block the text starts at the language's start edge; a long
  // title in the language's script is cut at its end.
  const QImage shot = view.grabWindow();
  const QString own = (rtl ? hebrew : latin) + QStringLiteral(" 3");
  for (const QString &title : {own, QStringLiteral("Kan 3")}) {
    SCOPED_TRACE(title.toStdString());
    QQuickItem *text = titled(guide.body, title);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("truncated").toBool(), title == own);
    const QRectF block = sceneRect(blockOf(text));
    const auto [left, right] = brightSpan(shot, sceneRect(text));
    ASSERT_GE(left, 0);
    if (rtl) {
      EXPECT_NEAR(right, block.right() - 6, 3);
    } else {
      EXPECT_NEAR(left, block.left() + 6, 3);
    }
  }
  // The channel's name beside its logo, after it in reading order.
  for (QQuickItem *cell : {named(guide.column, QStringLiteral("guideChannelName")),
                           named(guide.column, QStringLiteral("guideChannelName"),
                                 [](QQuickItem *i) { return i->property("text") == "News"; })}) {
    const QRectF logo = sceneRect(named(cell->parentItem(), QStringLiteral("guideChannelLogo")));
    const auto [left, right] = brightSpan(shot, sceneRect(cell));
    ASSERT_GE(left, 0);
    if (rtl) {
      EXPECT_LT(right, logo.left());
      EXPECT_GT(right, logo.left() - 12);
    } else {
      EXPECT_GT(left, logo.right());
      EXPECT_LT(left, logo.right() + 12);
    }
  }

  // The reminders sheet: the bell at the start, the title beside it.
  QMetaObject::invokeMethod(view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideScreen")),
                            "openReminders");
  QQuickItem *reminder = nullptr;
  ASSERT_TRUE(test::waitFor("the reminder", [&] {
    reminder = named(view.contentItem(), QStringLiteral("reminderTitle"));
    return reminder && reminder->width() > 100;
  }));
  ASSERT_TRUE(test::waitFor("the sheet at rest", [&] {
    const QRectF r = sceneRect(reminder);
    return r.bottom() < view.height() && r.top() > view.height() / 2;
  }));
  const QImage sheet = view.grabWindow();
  const QRectF line = sceneRect(reminder);
  const auto [left, right] = brightSpan(sheet, line);
  ASSERT_GE(left, 0);
  if (rtl) {
    EXPECT_NEAR(right, line.right(), 3);
  } else {
    EXPECT_NEAR(left, line.left(), 3);
  }
  ProviderScope::setRoot(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, GuideDirection, ::testing::Values("en", "he"));

TEST(GuideBlocks, AProgrammeOfAFewMinutesShowsNoScrapsOfText) {
  const QDateTime now = QDateTime::currentDateTime();
  test::GuideWorld world(now, 1);
  // An hour ahead, away from the now line: 5, 10 and 30 minutes.
  const QDateTime at = now.addSecs(3600);
  world.storeGuide({"one"}, {
                                test::GuideWorld::programme("one", at, 5, "Five"),
                                test::GuideWorld::programme("one", at.addSecs(5 * 60), 10, "Ten minutes"),
                                test::GuideWorld::programme("one", at.addSecs(15 * 60), 30, "Thirty"),
                            });
  world.channels = {test::guideChannel("a", "one")};
  QQuickView view;
  test::GuideView guide;
  ASSERT_TRUE(test::openGuide(world, QStringLiteral("en"), view, guide));
  QQuickItem *ten = nullptr;
  QQuickItem *thirty = nullptr;
  ASSERT_TRUE(test::waitFor("the blocks", [&] {
    ten = titled(guide.body, QStringLiteral("Ten minutes"));
    thirty = titled(guide.body, QStringLiteral("Thirty"));
    return ten && thirty;
  }));
  QQuickItem *five = test::findVisual(guide.body, [](QQuickItem *i) {
    return i->objectName() == QLatin1String("guideBlockTitle") && i->property("text") == "Five";
  });
  ASSERT_NE(five, nullptr);
  const QImage shot = view.grabWindow();

  // Five minutes: blank.
  EXPECT_FALSE(five->isVisible());
  EXPECT_EQ(brightSpan(shot, sceneRect(blockOf(five))).first, -1);
  // Ten: the title cut with an ellipsis, no time; thirty: both whole.
  EXPECT_TRUE(ten->property("truncated").toBool());
  EXPECT_FALSE(named(blockOf(ten), QStringLiteral("guideBlockTime")));
  EXPECT_GE(brightSpan(shot, sceneRect(ten)).first, 0);
  EXPECT_FALSE(thirty->property("truncated").toBool());
  EXPECT_TRUE(named(blockOf(thirty), QStringLiteral("guideBlockTime")));
  ProviderScope::setRoot(nullptr);
}

// A long channel name stays inside its cell of the channel column: no bright
// pixel of it lies outside the cell, whose right part meets the grid.
TEST(GuideBlocks, ALongChannelNameStaysInItsCell) {
  const QDateTime now = QDateTime::currentDateTime();
  test::GuideWorld world(now, 2);
  world.storeGuide({"one", "two"}, {test::GuideWorld::programme("one", now.addSecs(-600), 60, "News"),
                                    test::GuideWorld::programme("two", now.addSecs(-600), 60, "Film")});
  world.channels = {
      test::guideChannel("a", "one", "Internationalisation Broadcasting Corporation Extra HD"),
      test::guideChannel("b", "two", "Супердлинноеназваниеканалабезпробелов Плюс"),
  };
  QQuickView view;
  test::GuideView guide;
  ASSERT_TRUE(test::openGuide(world, QStringLiteral("ru"), view, guide));
  std::vector<QQuickItem *> names;
  ASSERT_TRUE(test::waitFor("the channel names", [&] {
    names.clear();
    test::findVisual(guide.column, [&](QQuickItem *i) {
      if (i->objectName() == QLatin1String("guideChannelName") && i->isVisible()) names.push_back(i);
      return false;
    });
    return names.size() == 2;
  }));
  const QImage shot = view.grabWindow();
  for (QQuickItem *name : names) {
    SCOPED_TRACE(name->property("text").toString().toStdString());
    const QRectF cell = sceneRect(name->parentItem());
    const QRectF text = name->mapRectToScene(
        QRectF(0, 0, name->property("contentWidth").toDouble(), name->property("contentHeight").toDouble()));
    EXPECT_LE(text.right(), cell.right() + 0.5);
    EXPECT_GE(text.top(), cell.top() - 0.5);
    EXPECT_LE(text.bottom(), cell.bottom() + 0.5);
    // Below the cell, in the column, the next cell's logo may stand: only
    // the space right of the column to the first block is read.
    const QRectF right(cell.right() + 1, cell.top(), 2, cell.height());
    EXPECT_EQ(brightSpan(shot, right).first, -1);
  }
  ProviderScope::setRoot(nullptr);
}

}  // namespace
}  // namespace solvane
