#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace solvane {

// The shipped asset could not be read or does not have the expected shape.
class ChannelMetaException : public Error {
 public:
  explicit ChannelMetaException(QString message) : Error(std::move(message)) {}
  void raise() const override { throw *this; }
  [[nodiscard]] ChannelMetaException *clone() const override { return new ChannelMetaException(*this); }
};

struct CountryInfo {
  QString name;
  QString flag;  // emoji text
  bool operator==(const CountryInfo &) const = default;
};

// Languages of channel ids, names of language codes and countries, read once
// from the gzip-compressed JSON asset shipped with the program. A
// default-constructed value is the empty metadata consumers use while the asset
// loads or when it failed.
class ChannelMeta {
 public:
  QHash<QString, QStringList> channelLanguages;  // lower-case channel id -> codes in asset order
  QHash<QString, QString> langNames;             // three-letter code -> name
  QHash<QString, CountryInfo> countries;         // upper-case country code -> name and flag

  // Path of the shipped asset.
  static QString assetPath();

  // Reads and parses the asset on a worker. Fails with ChannelMetaException.
  static QFuture<std::shared_ptr<const ChannelMeta>> load(const QString &path = assetPath());

  // gunzip, UTF-8, JSON, the three maps. Throws ChannelMetaException.
  static ChannelMeta parse(const QByteArray &gzipBytes);

  // The language code for a playlist's language text (one piece, already split).
  [[nodiscard]] std::optional<QString> languageCode(const QString &text) const;

 private:
  QHash<QString, QString> codeByLowerName_;  // first code in asset order per lower-case name
};

}  // namespace solvane
