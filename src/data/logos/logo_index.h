#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace solvane {

// Compact logo look-up reduced from the public channel database's two lists.
// Built once and never changed afterwards.
struct LogoIndex {
  QHash<QString, QString> id;         // lower-case channel id -> logo address
  QHash<QString, QString> name;       // normalised channel name (>= 3 chars) -> logo address
  QHash<QString, QStringList> alias;  // lower-case channel id -> name, then alternative names

  // From the texts of the logos list and the channels list (JSON arrays).
  // Throws nlohmann::json::exception on malformed JSON or a top level that is
  // not an array. Meant for a worker.
  static LogoIndex build(const QByteArray &logosText, const QByteArray &channelsText);

  // The cache-file form: {"id": {..}, "name": {..}, "alias": {id: [names]}}.
  [[nodiscard]] nlohmann::json toJson() const;
  [[nodiscard]] QByteArray toJsonBytes() const;
  // Throws std::invalid_argument (or a json exception) when the shape is wrong.
  static LogoIndex fromJson(const nlohmann::json &map);
  static LogoIndex fromJsonBytes(const QByteArray &text);

  bool operator==(const LogoIndex &) const = default;
};

}  // namespace solvane
