// The snack bar in a real window: its side and its reading order are the
// interface language's, also for a message that begins with a Latin name.

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace solvane {
namespace {

// The snack bar, and the same message set as one right-to-left and one
// left-to-right paragraph, to compare the snack's line with.
constexpr char kHost[] = R"(import QtQuick
import Solvane
Rectangle {
    id: host
    width: 700; height: 300
    color: "black"
    property string message: L10n.tr.format("sourceRefreshFailed",
                                            { name: "Sports HD", error: L10n.tr.text("sourceErrorFile") })
    property alias snack: snack
    Rectangle {
        width: parent.width; height: 100
        color: Theme.snackBarBackground
        Text { objectName: "rightToLeftLine"; x: 8; y: 10; font: Theme.bodyFont; color: Theme.snackBarText
               text: "\u200F" + host.message }
        Text { objectName: "leftToRightLine"; x: 8; y: 55; font: Theme.bodyFont; color: Theme.snackBarText
               text: "\u200E" + host.message }
    }
    SnackBar { id: snack; duration: 600000 }
}
)";

// The columns of `area` in which a pixel differs clearly from `background`.
std::vector<bool> inkColumns(const QImage &image, const QRect &area, QColor background) {
  std::vector<bool> out;
  for (int x = area.left(); x <= area.right(); ++x) {
    bool ink = false;
    for (int y = area.top(); y <= area.bottom() && !ink; ++y) {
      const QColor c = image.pixelColor(x, y);
      ink = std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                      std::abs(c.blue() - background.blue())}) > 60;
    }
    out.push_back(ink);
  }
  return out;
}

struct Ink {
  int first = -1, last = -1;  // columns from the area's left edge
  std::vector<bool> columns;  // first..last
};

Ink inkOf(const QImage &image, const QRect &area, QColor background) {
  const std::vector<bool> all = inkColumns(image, area, background);
  Ink ink;
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    if (!all[i]) continue;
    if (ink.first < 0) ink.first = i;
    ink.last = i;
  }
  if (ink.first >= 0) ink.columns.assign(all.begin() + ink.first, all.begin() + ink.last + 1);
  return ink;
}

// The share of columns in which two lines of ink disagree.
double difference(const Ink &a, const Ink &b) {
  const std::size_t n = std::max(a.columns.size(), b.columns.size());
  if (n == 0) return 0;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool x = i < a.columns.size() && a.columns[i];
    const bool y = i < b.columns.size() && b.columns[i];
    differ += x != y ? 1 : 0;
  }
  return static_cast<double>(differ) / static_cast<double>(n);
}

class SnackBarGui : public ::testing::Test {
 protected:
  SnackBarGui()
      : scope({prefsProvider.overrideWithValue(PreferenceStore::load(home.file("preferences.json"))),
               deviceIsTvProvider.overrideWithValue(false)}) {
    ProviderScope::setRoot(&scope);
  }
  ~SnackBarGui() override { ProviderScope::setRoot(nullptr); }

  void show(const char *language) {
    (void)scope.notifier(localeProvider).set(QString::fromLatin1(language));
    scope.flush();
    QString error;
    host = test::showHost(view, kHost, QUrl("snack_host.qml"), error);
    ASSERT_TRUE(host) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QObject *snack = host->property("snack").value<QObject *>();
    QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, host->property("message")),
                              Q_ARG(QVariant, QStringLiteral("Retry")), Q_ARG(QVariant, QVariant()));
    ASSERT_TRUE(
        test::waitFor("the snack bar shown", [&] { return snack->property("opacity").toDouble() >= 1; }));
  }
  QQuickItem *find(const char *name) {
    return test::findVisual(view.contentItem(),
                            [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
  }
  QRect sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
  }
  QRect textRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->implicitWidth(), item->height())).toAlignedRect();
  }

  test::TempDir home;
  ProviderScope scope;
  QQuickView view;
  QQuickItem *host = nullptr;
};

// The language is switched within one test: the L10n singleton follows the
// root scope it first met.
TEST_F(SnackBarGui, MessageThatBeginsWithALatinNameReadsInTheInterfaceLanguage) {
  const QColor background(0xFF20202Au);
  show("he");
  QImage shot = view.grabWindow();
  QQuickItem *text = find("snackText");
  ASSERT_TRUE(text);
  QRect line = sceneRect(text);
  Ink ink = inkOf(shot, line, background);
  ASSERT_GE(ink.first, 0) << "no text drawn";
  // The ink ends at the line's right edge and leaves room on its left.
  EXPECT_LE(line.width() - 1 - ink.last, 4)
      << "ink " << ink.first << ".." << ink.last << " of " << line.width();
  EXPECT_GE(ink.first, 40);
  // It reads like the message set right to left, not like the same letters
  // set left to right (the Latin name first, on the left).
  EXPECT_LT(difference(ink, inkOf(shot, textRect(find("rightToLeftLine")), background)), 0.1);
  EXPECT_GT(difference(ink, inkOf(shot, textRect(find("leftToRightLine")), background)), 0.25);
  // The action sits on the left, before the text's end.
  QQuickItem *button = nullptr;
  for (QQuickItem *child : text->parentItem()->childItems())
    if (child != text && child->isVisible()) button = child;
  ASSERT_TRUE(button);
  EXPECT_LT(sceneRect(button).right(), line.left());

  show("en");
  shot = view.grabWindow();
  text = find("snackText");
  line = sceneRect(text);
  ink = inkOf(shot, line, background);
  ASSERT_GE(ink.first, 0) << "no text drawn";
  EXPECT_LE(ink.first, 4);
  EXPECT_GE(line.width() - 1 - ink.last, 40);
  EXPECT_LT(difference(ink, inkOf(shot, textRect(find("leftToRightLine")), background)), 0.1);
  EXPECT_GT(sceneRect(text->parentItem()->childItems().back()).left(), line.right());
}

}  // namespace
}  // namespace solvane
