#include "components/dialog_reply.h"

#include "components/page_stack.h"
#include "core/detach.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace solvane {

void DialogReply::finish(const QVariant &value) {
  if (finished_) return;
  finished_ = true;
  value_ = value;
}

void DialogAnswer::give(const QVariant &value) {
  if (!engine_ || !callback_.isCallable()) return;
  const QJSValue result = callback_.call({engine_->toScriptValue(value)});
  if (result.isError()) qWarning("dialog answer: %s", qPrintable(result.toString()));
}

namespace {

bool declares(const QObject *object, const char *name) {
  return object->metaObject()->indexOfProperty(name) >= 0;
}

// The item `object` stands in: itself, a popup's parent item, or the nearest
// item among its owners.
QQuickItem *itemFor(QObject *object) {
  for (QObject *o = object; o; o = o->parent()) {
    if (auto *item = qobject_cast<QQuickItem *>(o)) return item;
    if (auto *item = o->property("parent").value<QQuickItem *>()) return item;
  }
  return nullptr;
}

// The pushes and pops of the page stack so far, as the popup's engine counts them.
int pageChanges(QObject *object) {
  QQmlEngine *engine = qmlEngine(object);
  const int type = qmlTypeId("Solvane", 1, 0, "PageStack");
  const auto *pages = engine && type >= 0 ? engine->singletonInstance<PageStack *>(type) : nullptr;
  return pages ? pages->changes() : 0;
}

// Gives `opener` the focus back, unless another popup of the overlay has it.
void giveFocusBack(QObject *popup, QQuickItem *opener) {
  if (!opener || !opener->isVisible() || !opener->window()) return;
  const auto *overlay = popup->property("parent").value<QQuickItem *>();
  const auto *content = popup->property("contentItem").value<QQuickItem *>();
  const QQuickItem *own = content ? content->parentItem() : nullptr;
  for (QQuickItem *p = opener->window()->activeFocusItem(); p && overlay; p = p->parentItem()) {
    if (p->parentItem() == overlay && p != own) return;
  }
  opener->forceActiveFocus();
}

// Follows one opening of a popup to its end: closed (the focus goes back
// first) or destroyed. Awaiting it resumes at that end, inside the popup's
// signal: a resumption queued for later would be lost with the event loop
// when the window goes.
class DialogWatch : public QObject {
  Q_OBJECT

 public:
  DialogWatch(QObject *popup, QQuickItem *opener)
      : popup_(popup), opener_(opener), pages_(pageChanges(popup)) {
    // Connected after the popup's own handlers, so its onClosed has answered.
    connect(popup, SIGNAL(closed()), this, SLOT(popupClosed()));
    connect(popup, &QObject::destroyed, this, &DialogWatch::finish);
  }

  [[nodiscard]] bool hasClosed() const { return closed_; }

  struct End {
    DialogWatch *watch;
    [[nodiscard]] bool await_ready() const noexcept { return watch->over_; }
    void await_suspend(std::coroutine_handle<> waiting) const noexcept { watch->waiting_ = waiting; }
    void await_resume() const noexcept {}
  };
  [[nodiscard]] End end() { return End{this}; }

 private slots:
  void popupClosed() {
    if (over_ || !popup_) return;
    if (pageChanges(popup_) == pages_) giveFocusBack(popup_, opener_);
    closed_ = true;
    finish();
  }

 private:
  void finish() {
    if (over_) return;
    over_ = true;
    if (waiting_) std::exchange(waiting_, {}).resume();
  }

  QPointer<QObject> popup_;
  QPointer<QQuickItem> opener_;
  int pages_ = 0;
  bool over_ = false;
  bool closed_ = false;
  std::coroutine_handle<> waiting_;
};

// Adds what the popup declares of its reply and its opener.
void addGiven(const QObject *popup, QVariantMap &properties, DialogReply *reply, QQuickItem *opener) {
  if (declares(popup, "reply")) properties.insert(QStringLiteral("reply"), QVariant::fromValue(reply));
  if (declares(popup, "opener")) properties.insert(QStringLiteral("opener"), QVariant::fromValue(opener));
}

QObject *create(QQmlComponent &component, QVariantMap properties, QQuickItem *host, QQmlContext *context,
                DialogReply *reply, QQuickItem *opener) {
  QObject *object = component.beginCreate(context);
  if (!object) {
    qWarning("dialog: %s", qPrintable(component.errorString()));
    return nullptr;
  }
  object->setParent(host);
  addGiven(object, properties, reply, opener);
  component.setInitialProperties(object, properties);
  component.completeCreate();
  return object;
}

// The answer; none when the popup was destroyed before it closed.
QCoro::Task<std::optional<QVariant>> run(QPointer<QObject> popup, bool created, QPointer<QQuickItem> opener,
                                         std::unique_ptr<DialogReply> reply) {
  if (!popup) co_return QVariant();
  DialogWatch watch(popup, opener);
  QMetaObject::invokeMethod(popup, "open");
  DialogWatch::End end = watch.end();
  co_await end;
  if (popup) {
    if (created) {
      popup->deleteLater();
    } else if (declares(popup, "reply")) {
      popup->setProperty("reply", QVariant::fromValue<DialogReply *>(nullptr));
    }
  }
  if (!watch.hasClosed()) co_return std::nullopt;
  co_return reply->value();
}

QQuickItem *focusIn(QQuickItem *item) {
  return item && item->window() ? item->window()->activeFocusItem() : nullptr;
}

QCoro::Task<std::optional<QVariant>> show(QPointer<QObject> dialog, QVariantMap properties,
                                          QPointer<QQuickItem> opener, QQuickItem *owner) {
  auto reply = std::make_unique<DialogReply>();
  if (auto *component = qobject_cast<QQmlComponent *>(dialog.data())) {
    QQmlContext *context = component->creationContext();
    QQuickItem *host = owner ? owner : context ? itemFor(context->contextObject()) : nullptr;
    if (!opener) opener = focusIn(host);
    QPointer<QObject> popup =
        host ? create(*component, std::move(properties), host, context, reply.get(), opener) : nullptr;
    return run(popup, true, opener, std::move(reply));
  }
  if (!opener) opener = focusIn(itemFor(dialog));
  addGiven(dialog, properties, reply.get(), opener);
  for (auto it = properties.cbegin(); it != properties.cend(); ++it)
    QQmlProperty::write(dialog, it.key(), it.value());
  return run(dialog, false, opener, std::move(reply));
}

QCoro::Task<> answer(QCoro::Task<std::optional<QVariant>> shown, QPointer<DialogAnswer> to) {
  const std::optional<QVariant> value = co_await std::move(shown);
  if (to && value) to->give(*value);
  if (to) to->deleteLater();
}

}  // namespace

DialogAnswer *Dialogs::open(QObject *dialog, const QVariantMap &properties, QQuickItem *opener,
                            QQuickItem *owner) {
  auto *out = new DialogAnswer(qmlEngine(this));
  // Kept until the answer is given: the caller holds no reference to it.
  QQmlEngine::setObjectOwnership(out, QQmlEngine::CppOwnership);
  if (!dialog) {
    out->deleteLater();
    return out;
  }
  detach(answer(show(dialog, properties, opener, owner), out));
  return out;
}

QCoro::Task<QVariant> showModuleDialog(QPointer<QQuickItem> context, QString type, QVariantMap properties) {
  if (!context || !context->window()) co_return QVariant();
  QQmlEngine *engine = qmlEngine(context);
  if (!engine) co_return QVariant();
  QQmlComponent component(engine);
  component.setData(QByteArray("import Solvane\n") + type.toUtf8() + " {}\n",
                    QUrl(QStringLiteral("qrc:/qt/qml/Solvane/shown_%1.qml").arg(type)));
  if (!component.isReady()) {
    qWarning("dialog %s: %s", qPrintable(type), qPrintable(component.errorString()));
    co_return QVariant();
  }
  auto reply = std::make_unique<DialogReply>();
  QPointer<QQuickItem> opener = focusIn(context);
  QPointer<QObject> popup = create(component, std::move(properties), context->window()->contentItem(),
                                   qmlContext(context), reply.get(), opener);
  const std::optional<QVariant> value = co_await run(popup, true, opener, std::move(reply));
  // Destroyed before it closed: its window went, and whoever awaits this
  // (up to a QML callback of a gone engine) is not resumed.
  std::suspend_always never;
  if (!value) co_await never;
  co_return *value;
}

}  // namespace solvane

#include "dialog_reply.moc"
