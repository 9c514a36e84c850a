#include "app/app_main.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace solvane {

QCoro::Task<void> appMain(QQuickView &view) {
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  co_return;
}

}  // namespace solvane
