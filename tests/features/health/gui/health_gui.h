#pragma once

// What the channel check GUI tests share: reading and clicking items, and a
// world seeded with one source of three channels.

#include "features/health/gui/health_world.h"
#include "support/wait.h"

#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace solvane {

using test::waitUntil;

inline QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// Clicks the middle of `item` once it stands still over two drawn frames (a
// page or tab still sliding in would take the click somewhere else).
inline void click(QQuickItem *item) {
  ASSERT_NE(item, nullptr);
  QQuickWindow *window = item->window();
  ASSERT_NE(window, nullptr);
  const auto centreNow = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
  QPointF centre = centreNow();
  int stillFrames = 0;
  {
    // Frames end on the render thread; their calls queue to this object,
    // and its end drops those not delivered yet.
    QObject receiver;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&] {
      const QPointF next = centreNow();
      stillFrames = next == centre ? stillFrames + 1 : 0;
      centre = next;
    });
    ASSERT_TRUE(test::waitFor("the item to stand still", [&] {
      window->update();
      return stillFrames >= 2;
    }));
  }
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// The visible items of that name under `root`, in the order of the item tree
// (delegates of a Repeater are found only this way).
inline void visibleNamed(QQuickItem *root, const QString &name, QList<QQuickItem *> &out) {
  for (QQuickItem *child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == name) out << child;
    visibleNamed(child, name, out);
  }
}

inline QQuickItem *firstVisible(QQuickItem *root, const char *name) {
  QList<QQuickItem *> items;
  visibleNamed(root, QString::fromLatin1(name), items);
  return items.isEmpty() ? nullptr : items.front();
}

inline bool focused(QQuickItem *frame) {
  auto *surface = frame ? frame->property("focusItem").value<QQuickItem *>() : nullptr;
  return surface && surface->hasActiveFocus();
}

// The fill of a bar starts at the bar's left edge and covers `fraction` of it.
inline void expectFillsFromLeft(QQuickItem *bar, double fraction) {
  ASSERT_NE(bar, nullptr);
  QQuickItem *fill = bar->findChild<QQuickItem *>(QStringLiteral("progressFill"));
  ASSERT_NE(fill, nullptr);
  EXPECT_NEAR(fill->mapToItem(bar, QPointF(0, 0)).x(), 0, 0.5);
  EXPECT_NEAR(fill->width(), bar->width() * fraction, 1);
}

class HealthScreensGui : public ::testing::Test {
 protected:
  // One source of three channels, of which `checked` carry a stored status.
  void seed(std::vector<const char *> statuses) {
    const std::int64_t id = test::await(db().addSource(SourcesCompanion::insert(
        QStringLiteral("List"), OptText(QStringLiteral("http://127.0.0.1:9/list.m3u")), true, 24,
        OptTime(QDateTime::currentDateTime()))));
    std::vector<ChannelsCompanion> rows;
    std::vector<StreamHealthCompanion> health;
    for (std::size_t i = 0; i < std::size(names); ++i) {
      rows.push_back(
          ChannelsCompanion::insert(id, static_cast<std::int64_t>(i), QString::fromLatin1(names[i]), url(i)));
      if (i < statuses.size() && statuses[i])
        health.push_back(StreamHealthCompanion::insert(url(i), QString::fromLatin1(statuses[i]),
                                                       QDateTime::currentDateTime().addDays(-5)));
    }
    test::await(db().replaceChannels(id, rows));
    if (!health.empty()) test::await(db().saveHealth(health));
  }
  static QString url(std::size_t i) { return QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(i); }
  AppDatabase &db() { return *world.db; }

  static constexpr const char *names[] = {"Alpha", "Bravo", "Charlie"};
  test::HealthWorld world;
};

}  // namespace solvane
