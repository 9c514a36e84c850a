// Buttons focused the way the arrow keys focus them (no Tab) show a ring
// that can be seen (the style's own cue is a faint ripple after Tab only),
// and the keys a remote sends press them.

#include "support/quick_host.h"
#include "support/wait.h"

#include <QImage>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

constexpr char kHost[] = R"(import QtQuick
import QtQuick.Controls
import Solvane
Rectangle {
    width: 480; height: 160
    color: Theme.background
    Row {
        x: 24; y: 40; spacing: 32
        AccentButton { objectName: "accent"; text: "Update"; property int clicks; onClicked: ++clicks }
        FlatButton { objectName: "flat"; text: "Cancel"; property int clicks; onClicked: ++clicks }
        ToolButton {
            id: tool
            objectName: "tool"
            icon.source: Icons.url("refresh", "white")
            FocusRing { control: tool; radius: height / 2 }
        }
    }
}
)";

// The share of the ring's outline (the band just outside the button's
// background) whose pixels differ clearly between the two pictures.
double changedOutline(const QImage &before, const QImage &after, const QRect &background) {
  const QRect outer = background.adjusted(-4, -4, 4, 4);
  const QRect inner = background.adjusted(-1, -1, 1, 1);
  int all = 0;
  int changed = 0;
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    for (int x = outer.left(); x <= outer.right(); ++x) {
      if (inner.contains(x, y)) continue;
      const QColor a = before.pixelColor(x, y);
      const QColor b = after.pixelColor(x, y);
      ++all;
      changed += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                           std::abs(a.blue() - b.blue())}) > 80
                     ? 1
                     : 0;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(changed) / all;
}

TEST(FocusRingGui, AButtonFocusedWithoutTabShowsARing) {
  QQuickView view;
  QString error;
  QQuickItem *host = test::showHost(view, kHost, QUrl("focus_ring_host.qml"), error);
  ASSERT_TRUE(host) << error.toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (const char *name : {"accent", "flat", "tool"}) {
    SCOPED_TRACE(name);
    auto *button =
        test::findVisual(host, [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
    ASSERT_TRUE(button);
    auto *background = button->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    const QRect box =
        background->mapRectToScene(QRectF(0, 0, background->width(), background->height())).toAlignedRect();
    const QImage before = view.grabWindow();
    button->forceActiveFocus();
    ASSERT_TRUE(test::waitFor("the focus on the button", [&] { return button->hasActiveFocus(); }));
    const QImage after = view.grabWindow();
    // A ring of 2 px in a band of about 7: well over a fifth of the band.
    EXPECT_GT(changedOutline(before, after, box), 0.2);
  }
}

TEST(FocusRingGui, EnterReturnAndSelectPressAButton) {
  QQuickView view;
  QString error;
  QQuickItem *host = test::showHost(view, kHost, QUrl("focus_ring_host.qml"), error);
  ASSERT_TRUE(host) << error.toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (const char *name : {"accent", "flat"}) {
    SCOPED_TRACE(name);
    auto *button =
        test::findVisual(host, [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
    ASSERT_TRUE(button);
    button->forceActiveFocus();
    ASSERT_TRUE(test::waitFor("the focus on the button", [&] { return button->hasActiveFocus(); }));
    int expected = 0;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, Qt::Key_Space}) {
      QTest::keyClick(&view, key);
      EXPECT_EQ(button->property("clicks").toInt(), ++expected) << QKeySequence(key).toString().toStdString();
    }
  }
}

}  // namespace
}  // namespace solvane
