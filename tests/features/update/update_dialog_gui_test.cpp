// The update dialog in a real window, driven by keys and clicks over a fake
// update controller.
#include "domain/update/update_controller.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QPromise>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The page the tests load. show() creates a fresh UpdateDialog under the host item, hands it the
// info object and opens it, then leaves it in the dialog property. The C++ side reads it back from
// there, and the property is null until show() has run.
const char *kHost = R"(
import QtQuick
import Solvane

Item {
    id: host
    width: 800; height: 600
    property var dialog: null
    function show(info) {
        dialog = offer.createObject(host, { info: info })
        dialog.open()
    }
    Component { id: offer; UpdateDialog {} }
}
)";

// Stands in for the real controller so the test decides what the dialog sees. install() publishes
// 40 percent and then stays suspended on finish, which holds the download open until the test ends
// it. Neither success nor failure is published here; the test does that through set().
class FakeUpdate final : public UpdateController {
 public:
  void set(UpdateState s) { setState(std::move(s)); }
  QCoro::Task<void> install() override {
    ++installs;
    set(UpdateState{.info = state()->info, .progress = 40});
    // The coroutine resumes once the test calls finish.finish(). The promise is a single member,
    // so one fake serves one install.
    co_await finish.future();
  }
  void skip() override {
    ++skips;
    set(UpdateState{});
  }
  int installs = 0;
  int skips = 0;
  QPromise<void> finish;
};

class UpdateDialogGui : public ::testing::Test {
 protected:
  // The locale is stored before the scope and the window exist, because the tests compare the
  // dialog's texts in English.
  void SetUp() override {
    auto prefs = PreferenceStore::load(dir_.file(QStringLiteral("preferences.json")));
    test::awaitBlocking(prefs->setString(QStringLiteral("locale"), QStringLiteral("en")));
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs), deviceIsTvProvider.overrideWithValue(false),
        updateControllerProvider.overrideWith([this] {
          // The scope takes ownership of the fake. The raw pointer is kept for the test body and
          // is valid only as long as scope_ keeps the controller.
          auto fake = std::make_unique<FakeUpdate>();
          fake_ = fake.get();
          return fake;
        })});
    // The root is set before the page loads. The read's result is dropped; it is there to have the
    // override above run, so that fake_ is set before a test uses it.
    ProviderScope::setRoot(scope_.get());
    (void)scope_->read(updateControllerProvider);
    QString error;
    host_ = test::showHost(view_, kHost, QUrl(QStringLiteral("qrc:/update_host.qml")), error);
    ASSERT_TRUE(host_) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  // Runs while scope_ is still alive, so the global root is cleared before the scope it points to
  // is destroyed.
  void TearDown() override {
    view_.close();
    ProviderScope::setRoot(nullptr);
  }

  QObject *dialog() { return host_->property("dialog").value<QObject *>(); }
  bool opened() { return dialog() && dialog()->property("opened").toBool(); }
  // Needs a dialog: it is null before show(), so wait for opened() first. text() also needs the
  // named part to exist, while shown() copes with a missing one.
  QQuickItem *part(const char *name) { return dialog()->findChild<QQuickItem *>(QLatin1String(name)); }
  bool shown(const char *name) { return part(name) && part(name)->isVisible(); }
  QString text(const char *name) { return part(name)->property("text").toString(); }

  // Members are destroyed in reverse order, so the view goes before the scope, and the scope
  // before the folder holding its preferences file.
  test::TempDir dir_;
  std::unique_ptr<ProviderScope> scope_;
  FakeUpdate *fake_ = nullptr;
  QQuickView view_;
  QQuickItem *host_ = nullptr;
};

TEST_F(UpdateDialogGui, OfferDownloadFailureAndLater) {
  UpdateInfo info{
      .versionCode = 30, .versionName = QStringLiteral("1.6.0"), .url = QStringLiteral("https://a/s.exe")};
  info.notes = {{QStringLiteral("en"), QStringLiteral("Faster guide")},
                {QStringLiteral("ar"), QStringLiteral("x")}};
  fake_->set(UpdateState{.info = info});
  // Carries only the version, no notes. The notes text expected below must therefore come from the
  // controller's state, where the English entry is chosen over the Arabic one.
  const QVariant shellInfo = QVariantMap{{"versionCode", 30}, {"versionName", "1.6.0"}};
  QMetaObject::invokeMethod(host_, "show", Q_ARG(QVariant, shellInfo));
  ASSERT_TRUE(test::waitUntil([&] { return opened(); }));
  EXPECT_EQ(dialog()->property("title").toString(), QStringLiteral("New version available: 1.6.0"));
  EXPECT_EQ(text("updateNotes"), QStringLiteral("Faster guide"));
  EXPECT_TRUE(shown("updatePrompt"));
  EXPECT_FALSE(shown("updateFailure"));

  // A click beside the dialog leaves it open.
  QTest::mouseClick(&view_, Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened());

  // The main button has the focus: Space starts the install.
  ASSERT_TRUE(test::waitUntil([&] { return part("updateNowButton")->hasActiveFocus(); }));
  QTest::keyClick(&view_, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return fake_->installs == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return shown("updateProgress"); }));
  EXPECT_EQ(text("updateProgress"), QStringLiteral("Downloading update... 40%"));
  EXPECT_FALSE(shown("laterButton"));
  EXPECT_FALSE(shown("updatePrompt"));
  EXPECT_FALSE(part("updateNowButton")->isEnabled());
  EXPECT_EQ(text("updateNowButton"), QStringLiteral("Loading..."));
  QTest::keyClick(&view_, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened()) << "nothing closes the dialog during the download";

  // A failed install: the failure text and both buttons, the dialog stays.
  fake_->set(UpdateState{.info = info, .error = QStringLiteral("checksum")});
  // The failed state is set first, so the error is already in place when install() resumes.
  fake_->finish.finish();
  ASSERT_TRUE(test::waitUntil([&] { return shown("updateFailure"); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened());
  EXPECT_TRUE(shown("laterButton"));
  EXPECT_TRUE(part("updateNowButton")->isEnabled());
  EXPECT_EQ(text("updateFailure"),
            QStringLiteral("The downloaded update was damaged and has been deleted. Please try again."));
  // Any other failure points at the connection.
  fake_->set(UpdateState{.info = info, .error = QStringLiteral("Timeout")});
  // The failure text is visible since the checksum error, so shown() would pass at once. Waiting
  // for the wording itself shows that the new error arrived.
  ASSERT_TRUE(test::waitUntil([&] {
    return text("updateFailure") ==
           QStringLiteral("The update failed. Check your internet connection and try again.");
  }));

  QTest::mouseClick(
      &view_, Qt::LeftButton, {},
      part("laterButton")
          ->mapToScene(QPointF(part("laterButton")->width() / 2, part("laterButton")->height() / 2))
          .toPoint());
  ASSERT_TRUE(test::waitUntil([&] { return !opened(); }));
  EXPECT_EQ(fake_->skips, 1);
}

}  // namespace
}  // namespace solvane
