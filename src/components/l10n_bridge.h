#pragma once

#include "domain/providers/provider.h"
#include "l10n/app_localizations.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace solvane {

class L10n;

// The texts of the interface language, reached from QML through L10n.tr:
//   L10n.tr.text("key"), L10n.tr.format("key", {name: n}), L10n.tr.channelCount(n),
//   L10n.tr.embedded(path) for a name or path that a screen joins to a text.
class L10nTr : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("reached through L10n.tr")

 public:
  explicit L10nTr(const L10n &owner) : owner_(owner) {}

  Q_INVOKABLE QString text(const QString &key) const;
  Q_INVOKABLE QString format(const QString &key, const QVariantMap &args) const;
  Q_INVOKABLE QString everyHours(int n) const;
  Q_INVOKABLE QString linkCount(int n) const;
  Q_INVOKABLE QString channelCount(int n) const;
  Q_INVOKABLE QString embedded(const QString &text) const;

 private:
  const L10n &owner_;
};

// The interface language for QML. Follows the interface language of the root
// provider scope (the `locale` setting, else the device); without a root
// scope, the device languages. Every text is read through `tr`, whose change
// signal is the language's: a binding that shows a text follows a language
// change by itself.
class L10n : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)
  Q_PROPERTY(bool rtl READ rtl NOTIFY languageChanged)
  Q_PROPERTY(solvane::L10nTr *tr READ tr NOTIFY languageChanged)

 public:
  explicit L10n(ProviderScope *scope, QObject *parent = nullptr);

  static L10n *create(QQmlEngine *, QJSEngine *);

  [[nodiscard]] QString language() const { return localizations().localeName(); }
  [[nodiscard]] bool rtl() const { return localizations().isRtl(); }
  [[nodiscard]] const AppLocalizations &localizations() const {
    return AppLocalizations::forLanguage(language_);
  }

  [[nodiscard]] L10nTr *tr() { return &texts_; }
  [[nodiscard]] QString text(const QString &key) const { return localizations().text(key); }

 signals:
  void languageChanged();

 private:
  // Reads and then listens to the interface language of `scope`; without
  // one, the device languages.
  void follow(ProviderScope *scope);

  Language language_;
  L10nTr texts_{*this};
  Subscription subscription_;
};

}  // namespace solvane
