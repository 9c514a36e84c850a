#include "components/dialog_reply.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace solvane {

void DialogReply::finish(const QVariant &value) {
  if (finished_) return;
  finished_ = true;
  value_ = value;
  emit done();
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
  auto *reply = new DialogReply;
  const std::unique_ptr<DialogReply> owner(reply);
  properties.insert(QStringLiteral("reply"), QVariant::fromValue(reply));
  properties.insert(QStringLiteral("parent"), QVariant::fromValue(context->window()->contentItem()));
  QPointer<QObject> dialog = component.createWithInitialProperties(properties, qmlContext(context));
  if (!dialog) {
    qWarning("dialog %s: %s", qPrintable(type), qPrintable(component.errorString()));
    co_return QVariant();
  }
  QMetaObject::invokeMethod(dialog, "open");
  if (!reply->finished()) co_await qCoro(reply, &DialogReply::done);
  if (dialog) dialog->deleteLater();
  co_return reply->value();
}

}  // namespace solvane
