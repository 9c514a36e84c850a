// The file picker in a real window, driven by keys.

#include "components/file_picker_paths.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The scene keeps both the last chosen file and a running count, so a test can tell a new choice
// from the same file still standing there from before. The opener takes focus at the start and
// gives the tests an item outside the picker to which focus must return when it closes.
constexpr char kHost[] = R"(import QtQuick
import Solvane
Item {
    width: 900; height: 700
    property alias picker: picker
    property alias opener: opener
    property url chosenFile
    property int chosenCount: 0
    Rectangle { id: opener; objectName: "opener"; width: 40; height: 40; focus: true; activeFocusOnTab: true }
    FilePicker {
        id: picker
        onChosen: file => { chosenFile = file; chosenCount += 1 }
    }
}
)";

class FilePickerTest : public ::testing::Test {
 protected:
  // The scope becomes the root before the QML is created, so what the window builds finds these
  // overrides. The language is fixed to English because the tests compare texts such as "Open",
  // "Save" and "is a folder".
  FilePickerTest()
      : scope({prefsProvider.overrideWithValue(PreferenceStore::load(home.file("preferences.json"))),
               deviceIsTvProvider.overrideWithValue(false)}) {
    ProviderScope::setRoot(&scope);
    (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
    // The row counts in the tests rest on these entries: one folder and two files make 3 rows, or
    // 1 row when folders alone are listed. Adding an entry here means changing those counts.
    QDir(home.path()).mkpath("folder/sub");
    touch("folder/a.m3u");
    touch("folder/b.m3u");
    QString error;
    host = test::showHost(view, kHost, QUrl("picker_host.qml"), error);
    EXPECT_TRUE(host) << error.toStdString();
  }
  // The destructor body runs before the members are destroyed, so the root pointer is cleared
  // while the scope it points to still exists.
  ~FilePickerTest() override { ProviderScope::setRoot(nullptr); }

  void touch(const QString &name) {
    QFile f(home.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QObject *picker() { return host->property("picker").value<QObject *>(); }
  // The search starts at the window's content item instead of the host, so items placed elsewhere
  // in the window are found too. The result can be null while the picker is still building, which
  // open() checks in its wait.
  QQuickItem *find(const char *name) {
    return test::findVisual(view.contentItem(),
                            [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
  }
  QQuickItem *focused() { return view.activeFocusItem(); }
  // Walks from the focused item up through its parents, so a focused row inside the list counts as
  // focus in "filePickerList". With nothing focused the loop does not run and the answer is false.
  bool focusIn(const char *name) {
    for (QQuickItem *i = focused(); i; i = i->parentItem())
      if (i->objectName() == QLatin1String(name)) return true;
    return false;
  }
  // Opens the picker in `mode` at `suggested` and waits until its list shows `rows` rows.
  void open(const char *mode, const QString &suggested, int rows) {
    // Focus is put on the opener first, so that a later check for focus there shows that closing
    // the picker gave it back.
    host->property("opener").value<QQuickItem *>()->forceActiveFocus();
    ASSERT_TRUE(test::waitUntil([&] { return focusIn("opener"); }));
    picker()->setProperty("mode", QString::fromLatin1(mode));
    QMetaObject::invokeMethod(picker(), "openWith", Q_ARG(QVariant, QUrl::fromLocalFile(suggested)));
    // Keys go to whatever has focus, so the wait covers the open state, the filled list and the
    // focus together. Either the list or the name field may hold focus, as this depends on the
    // mode; the tests check which one it is.
    ASSERT_TRUE(test::waitUntil([&] {
      QQuickItem *list = find("filePickerList");
      return picker()->property("opened").toBool() && list && list->property("count").toInt() == rows &&
             (focusIn("filePickerList") || focusIn("filePickerName"));
    })) << "rows "
        << (find("filePickerList") ? find("filePickerList")->property("count").toInt() : -1);
  }
  void key(int k) { QTest::keyClick(&view, static_cast<Qt::Key>(k)); }
  // The text goes in as one key click per character. toLatin1 gives 0 for a character outside
  // Latin-1, so typed text must stay within it, and that includes the temp folder's path where a
  // full path is typed.
  void type(const QString &text) {
    for (const QChar c : text) QTest::keyClick(&view, c.toLatin1());
  }
  QString chosen() { return host->property("chosenFile").toUrl().toLocalFile(); }
  int chosenCount() { return host->property("chosenCount").toInt(); }
  QString folderShown() { return picker()->property("folder").toUrl().toLocalFile(); }

  // Members are destroyed in reverse order: the view with its QML goes first, then the scope, then
  // the folder. The home must also stay ahead of the scope because the scope's preferences are
  // loaded from it.
  test::TempDir home;
  ProviderScope scope;
  QQuickView view;
  QQuickItem *host = nullptr;
};

TEST_F(FilePickerTest, OpenWalksFoldersByKeysAndTakesAFile) {
  open("open", home.file("folder/"), 3);  // sub, a.m3u, b.m3u: folders first
  EXPECT_TRUE(focusIn("filePickerList"));
  EXPECT_EQ(find("filePickerAccept")->property("text").toString(), "Open");
  key(Qt::Key_Return);  // into "sub"
  ASSERT_TRUE(test::waitUntil([&] { return folderShown() == home.file("folder/sub"); }));
  key(Qt::Key_Backspace);  // and back up
  // The folder can change before its rows are listed, so the count is awaited as well. The Down
  // keys that follow would otherwise move through an unfinished list.
  ASSERT_TRUE(test::waitUntil([&] {
    return folderShown() == home.file("folder") && find("filePickerList")->property("count").toInt() == 3;
  }));
  // From row 0, "sub", two steps down reach row 2, "b.m3u".
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return chosenCount() == 1; }));
  EXPECT_EQ(chosen(), home.file("folder/b.m3u"));
  EXPECT_TRUE(test::waitUntil([&] { return !picker()->property("visible").toBool() && focusIn("opener"); }));
}

TEST_F(FilePickerTest, SaveTakesATypedNameOrFullPathAndRefusesWhatItCannotSave) {
  struct Case {
    const char *what;
    QString typed;
    QString saved;    // empty: refused
    QString problem;  // what the picker says then
  };
  const std::vector<Case> cases{
      {"a name in the folder shown", "backup.json", home.file("folder/backup.json"), ""},
      {"a name in a folder below", "sub/x.json", home.file("folder/sub/x.json"), ""},
      {"a full path", home.file("other.json"), home.file("other.json"), ""},
      {"a folder", "sub", "", "is a folder"},
      {"a folder that does not exist", "missing/x.json", "", "does not exist"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // One window serves all the cases and its count keeps growing, so each case compares with the
    // count it started from.
    const int before = chosenCount();
    open("save", home.file("folder/suggested.json"), 3);
    ASSERT_TRUE(focusIn("filePickerName"));
    EXPECT_EQ(find("filePickerName")->property("text").toString(), "suggested.json");
    EXPECT_EQ(find("filePickerAccept")->property("text").toString(), "Save");
    // Selecting all makes the typed text replace "suggested.json" instead of being added to it.
    QTest::keySequence(&view, QKeySequence::SelectAll);
    type(c.typed);
    key(Qt::Key_Return);
    // A refusal leaves the picker open with its message and reports no choice, so Escape has to
    // close it before the next case can open it again. An accepted name closes it without further
    // keys.
    if (c.saved.isEmpty()) {
      ASSERT_TRUE(test::waitUntil([&] { return find("filePickerProblem")->isVisible(); }));
      EXPECT_TRUE(picker()->property("problem").toString().contains(c.problem));
      EXPECT_EQ(chosenCount(), before);
      key(Qt::Key_Escape);
    } else {
      ASSERT_TRUE(test::waitUntil([&] { return chosenCount() == before + 1; }));
      EXPECT_EQ(chosen(), c.saved);
    }
    ASSERT_TRUE(
        test::waitUntil([&] { return !picker()->property("visible").toBool() && focusIn("opener"); }));
  }
}

TEST_F(FilePickerTest, AFolderIsChosenWithTheButtonReachedByTab) {
  open("folder", home.file("folder/"), 1);  // folders only
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return folderShown() == home.file("folder/sub"); }));
  // The loop stops as soon as the button has focus. The limit of four Tabs keeps an unreachable
  // button from looping forever, and the assertion below then fails.
  for (int i = 0; i < 4 && !focusIn("filePickerAccept"); ++i) key(Qt::Key_Tab);
  ASSERT_TRUE(focusIn("filePickerAccept"));
  EXPECT_EQ(find("filePickerAccept")->property("text").toString(), "Use this folder");
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return chosenCount() == 1; }));
  EXPECT_EQ(chosen(), home.file("folder/sub"));
}

TEST(FilePickerPaths, StartsInDocumentsOrTheHomeFolderAndResolvesTypedNames) {
  EXPECT_TRUE(FilePickerPaths::isFolder(FilePickerPaths::startFolder()));
  // A suggestion in a folder that does not exist opens where the picker starts.
  EXPECT_EQ(FilePickerPaths::folderFor(QUrl::fromLocalFile("/no/such/folder/backup.json")),
            FilePickerPaths::startFolder());
  const QUrl folder = QUrl::fromLocalFile("/data/in");
  struct Row {
    QString typed;
    QString expected;  // empty: nothing usable
  };
  // Spaces around a name are dropped and ".." is folded, so "../up.json" in /data/in gives
  // /data/up.json. An absolute path or file URL ignores the folder, and blank input gives a URL
  // without a local path.
  const std::vector<Row> rows{
      {"x.json", "/data/in/x.json"},
      {"  x.json ", "/data/in/x.json"},
      {"../up.json", "/data/up.json"},
      {"/abs/y.json", "/abs/y.json"},
      {"file:///abs/z.json", "/abs/z.json"},
      {"~/h.json", QDir::homePath() + "/h.json"},
      {"", ""},
      {"   ", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.typed.toStdString());
    EXPECT_EQ(FilePickerPaths::resolve(folder, r.typed).toLocalFile(), r.expected);
  }
}

}  // namespace
}  // namespace solvane
