/*
 * Drives the sources tab in a real window, with mouse clicks and controller calls, against the
 * shared database and a local HTTP server. An action travels from the page to the controller, from
 * there to the server and the database, and comes back as changed rows in the card model, which
 * the test polls for. The steps build on each other: the source added by the dialog is refreshed
 * later, and the broken one is deleted at the end. The test needs a database without sources when
 * it starts.
 */
#include "sources_tab_fixture.h"

#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "features/sources/sources_controller.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace solvane {
namespace {

using namespace std::chrono_literals;

using test::waitUntil;

// Follows QObject parents, which is enough for items declared in the page. A missing name is
// reported as a failure that does not end the test by itself.
QQuickItem *find(QObject *root, const char *name) {
  auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
  if (item == nullptr) ADD_FAILURE() << "no item " << name;
  return item;
}

// Searches the visual tree, which holds the items of popups and repeaters.
QQuickItem *findVisual(QQuickItem *root, const QString &name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = findVisual(child, name)) return found;
  }
  return nullptr;
}

// Maps the centre of the item to window coordinates, so the item must be laid out and visible
// first; the waits on size before the clicks are there for that.
void click(QQuickWindow *window, QQuickItem *item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// The whole tab against a real database and the loopback server: empty
// state, catalogue-only table, adding by link with the dialog's checks, a
// failing link, and deleting.
TEST(SourcesTabWindow, AddCheckFailAndDelete) {
  auto &world = test::SourcesTabWorld::instance();
  // The texts below are compared in English, and the shared world may still hold another language.
  world.setLanguage("en");
  test::HttpServer server;
  // Two entries, which the card and the message later report as "2 channels".
  server.route("/list.m3u",
               test::Reply{.body = "#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n#EXTINF:-1,B\nhttp://s/b\n"});

  auto view = world.showTab(QSize(900, 800));
  ASSERT_TRUE(view);
  QQuickItem *tab = test::SourcesTabWorld::tab(*view);
  ASSERT_NE(tab, nullptr);
  auto *controller = qvariant_cast<SourcesController *>(tab->property("controller"));
  ASSERT_NE(controller, nullptr);

  // Until the first read of the database has finished, an empty tab would say nothing about the
  // empty state.
  ASSERT_TRUE(waitUntil([&] { return controller->loaded(); }));
  EXPECT_TRUE(find(tab, "sourcesEmpty")->isVisible());
  EXPECT_FALSE(find(tab, "sourcesList")->isVisible());
  EXPECT_FALSE(find(tab, "refreshAllButton")->isEnabled());

  // Written straight to the database, past the controller, so the list can appear only if the tab
  // follows database changes. The source is off and from the catalogue: it gives a library row but
  // no card.
  SourcesCompanion catalogued = SourcesCompanion::insert(
      "iptvorg-all", OptText(server.url("/none").toString()), false, 24, {}, OptText(QString("iptvorg-all")));
  (void)world.db()->addSource(catalogued);
  ASSERT_TRUE(waitUntil([&] { return find(tab, "sourcesList")->isVisible(); }));
  EXPECT_TRUE(find(tab, "noUserSources")->isVisible());
  EXPECT_EQ(controller->library()->rowCount(), 1);
  EXPECT_TRUE(find(tab, "refreshAllButton")->isEnabled());

  // Add sheet, then the link dialog.
  QObject *sheet = tab->findChild<QObject *>("addSheet");
  ASSERT_NE(sheet, nullptr);
  // Mouse events need a window that is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  click(view.get(), find(tab, "addSourceButton"));
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  QQuickItem *choice = nullptr;
  // The sheet is a popup and its items hang under the window's overlay, so the search starts from
  // the window's content and not from the tab. The height check waits until the entry has been
  // laid out.
  ASSERT_TRUE(waitUntil([&] {
    choice = findVisual(view->contentItem(), "addChoice0");
    return choice && choice->isVisible() && choice->height() > 0;
  }));
  QObject *dialog = tab->findChild<QObject *>("sourceDialog");
  ASSERT_NE(dialog, nullptr);
  // Clicks again on each poll until the dialog shows, because a click sent while the sheet is
  // still opening may not reach the entry.
  ASSERT_TRUE(waitUntil([&] {
    click(view.get(), choice);
    return dialog->property("visible").toBool();
  }));
  auto *link = findVisual(view->contentItem(), "linkField");
  auto *save = findVisual(view->contentItem(), "saveButton");
  auto *linkError = findVisual(view->contentItem(), "linkError");
  ASSERT_TRUE(link && save && linkError);
  ASSERT_TRUE(waitUntil([&] { return save->isVisible() && save->width() > 0; }));

  // A scheme other than http is refused: the error text appears and the dialog stays open for a
  // correction.
  link->setProperty("text", "ftp://example.com/list.m3u");
  click(view.get(), save);
  ASSERT_TRUE(waitUntil([&] { return linkError->property("text").toString().startsWith("Invalid link"); }));
  EXPECT_TRUE(dialog->property("visible").toBool());

  // The spaces around the link must be trimmed before it is checked and stored, and the dialog
  // closes only for an accepted link.
  link->setProperty("text", "  " + server.url("/list.m3u").toString() + " ");
  click(view.get(), save);
  ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));

  SourceCardsModel *cards = controller->cards();
  // The comparison stops before the time, which differs from run to run.
  ASSERT_TRUE(waitUntil([&] {
    return cards->rowCount() == 1 && cards->data(cards->index(0), SourceCardsModel::StatusRole)
                                         .toString()
                                         .startsWith("2 channels · Updated: ");
  }));
  // No name was typed, so it is made from the host and the file name, without the port.
  EXPECT_EQ(cards->data(cards->index(0), SourceCardsModel::NameRole), "127.0.0.1 / list.m3u");
  QObject *snack = tab->findChild<QObject *>("sourcesSnack");
  ASSERT_NE(snack, nullptr);
  EXPECT_EQ(snack->property("text").toString(), "\"127.0.0.1 / list.m3u\": 2 channels loaded");
  EXPECT_FALSE(find(tab, "noUserSources")->isVisible());

  // A link that answers 404: the snack and the card's red line.
  controller->addLink(server.url("/missing.m3u").toString(), "Broken", 24);
  // The failed source is still stored and takes row 1, so a user can see it and correct or delete
  // it.
  ASSERT_TRUE(waitUntil([&] {
    return cards->rowCount() == 2 &&
           !cards->data(cards->index(1), SourceCardsModel::ErrorRole).toString().isEmpty();
  }));
  EXPECT_EQ(cards->data(cards->index(1), SourceCardsModel::ErrorRole),
            "The server returned an error (404). The link may be wrong.");
  ASSERT_TRUE(waitUntil([&] { return snack->property("text").toString().startsWith("Broken: "); }));

  // A refresh from the card menu shows its progress on the card while it runs.
  server.route("/list.m3u", test::Reply{.body = "#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n", .delay = 300ms});
  // The reply is now held back for 300 ms, long enough for the polling to see the card while it
  // loads. It also has one entry fewer, so the new count proves that the list was read again. The
  // controller takes source ids, not rows, so the id is read from the model.
  const qlonglong first = cards->data(cards->index(0), SourceCardsModel::SourceIdRole).toLongLong();
  controller->refresh(first);
  ASSERT_TRUE(
      waitUntil([&] { return cards->data(cards->index(0), SourceCardsModel::RefreshingRole).toBool(); }));
  EXPECT_EQ(cards->data(cards->index(0), SourceCardsModel::StatusRole), "Loading...");
  // Waits for both the end of the refresh and the new count, as they need not arrive in the same
  // update.
  ASSERT_TRUE(waitUntil([&] {
    return !cards->data(cards->index(0), SourceCardsModel::RefreshingRole).toBool() &&
           cards->data(cards->index(0), SourceCardsModel::StatusRole).toString().startsWith("1 channel · ");
  }));
  EXPECT_EQ(snack->property("text").toString(), "\"127.0.0.1 / list.m3u\": 1 channel loaded");

  // A second "Refresh all" while one runs is refused.
  const auto before = server.requestsTo("/list.m3u").size();
  // The flag must fall before refreshAll returns, since it is read without a wait. The second call
  // then has no effect, and the server sees one more request for the list instead of two.
  controller->refreshAll();
  EXPECT_FALSE(controller->canRefreshAll());
  EXPECT_FALSE(find(tab, "refreshAllButton")->isEnabled());
  controller->refreshAll();
  ASSERT_TRUE(waitUntil([&] { return controller->canRefreshAll(); }));
  EXPECT_EQ(server.requestsTo("/list.m3u").size(), before + 1);

  // Deleting removes the card.
  const qlonglong broken = cards->data(cards->index(1), SourceCardsModel::SourceIdRole).toLongLong();
  // The id was read while the card still existed; the question shown to the user names the source.
  EXPECT_EQ(controller->deleteText(broken), "\"Broken\" and all its channels will be removed from the app.");
  controller->deleteSource(broken);
  // The deletion runs on after the call returns, so the card count is polled.
  ASSERT_TRUE(waitUntil([&] { return cards->rowCount() == 1; }));
  view->close();
}

}  // namespace
}  // namespace solvane
