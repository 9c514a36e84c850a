/*
 * Turns rows and change sets into text, hashes, JSON and bound SQL values without code per table.
 * Each form has a set of overloads for single values and one function at the end that walks
 * `fields` and applies them. Rows go through toText, hashRow and toJsonRow; change sets go through
 * toText and columnsOf, as only text() has an overload for Value.
 */
#pragma once

// Generic helpers over the `fields` visitors of rows and change sets:
// text forms, hashes, JSON forms and bound column values.

#include "data/db/rows.h"
#include "data/db/value.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace solvane::rowsupport {

inline QString text(std::int64_t v) { return QString::number(v); }
inline QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString text(const QString &v) { return v; }
inline QString text(const QDateTime &v) {
  return v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
inline QString text(const OptText &v) { return v ? *v : QStringLiteral("null"); }
template <class T>
QString text(const std::optional<T> &v) {
  return v ? text(*v) : QStringLiteral("null");
}
template <class Row>
QString text(const RowText<Row> &v) {
  const auto t = v.row.packedText(v.field);
  return t ? t->toString() : QStringLiteral("null");
}
// Stands after the other overloads on purpose: a template in this namespace finds only the ones
// declared above it for Qt and standard types. A new value type needs its overload higher up.
template <class T>
QString text(const Value<T> &v) {
  return v.present() ? text(v.value()) : QStringLiteral("absent");
}

inline std::size_t hashOf(std::int64_t v) { return qHash(v); }
inline std::size_t hashOf(bool v) { return qHash(v); }
inline std::size_t hashOf(const QString &v) { return qHash(v); }
// Hashes the instant, so equal times given in different zones hash alike.
inline std::size_t hashOf(const QDateTime &v) { return qHash(v.toMSecsSinceEpoch()); }
inline std::size_t hashOf(const OptText &v) { return v ? hashOf(*v) : std::size_t{0x9e3779b9}; }
template <class Row>
std::size_t hashOf(const RowText<Row> &v) {
  // Hashes the UTF-8 bytes where they lie, without building a QString. The result does not match
  // hashOf(QString) for the same text, so the two must not be mixed.
  const auto t = v.row.packedText(v.field);
  return t ? std::size_t(qHash(QByteArrayView(t->bytes().data(), qsizetype(t->bytes().size()))))
           : std::size_t{0x9e3779b9};
}
template <class T>
std::size_t hashOf(const std::optional<T> &v) {
  return v ? hashOf(*v) : std::size_t{0x9e3779b9};
}

inline nlohmann::ordered_json json(std::int64_t v) { return v; }
inline nlohmann::ordered_json json(bool v) { return v; }
inline nlohmann::ordered_json json(const QString &v) { return v.toStdString(); }
inline nlohmann::ordered_json json(const QDateTime &v) { return v.toMSecsSinceEpoch(); }
inline nlohmann::ordered_json json(const OptText &v) {
  return v ? json(*v) : nlohmann::ordered_json(nullptr);
}
template <class Row>
nlohmann::ordered_json json(const RowText<Row> &v) {
  const auto t = v.row.packedText(v.field);
  return t ? nlohmann::ordered_json(std::string(t->bytes())) : nlohmann::ordered_json(nullptr);
}
template <class T>
nlohmann::ordered_json json(const std::optional<T> &v) {
  return v ? json(*v) : nlohmann::ordered_json(nullptr);
}

inline SqlValue bound(std::int64_t v) { return v; }
inline SqlValue bound(bool v) { return std::int64_t{v ? 1 : 0}; }
inline SqlValue bound(const QString &v) { return v; }
// Drops the milliseconds, which the hash and JSON forms keep: 5999 ms binds as 5.
inline SqlValue bound(const QDateTime &v) { return std::int64_t{v.toSecsSinceEpoch()}; }
inline SqlValue bound(const OptText &v) { return v ? SqlValue{*v} : SqlValue{}; }
template <class T>
SqlValue bound(const std::optional<T> &v) {
  return v ? bound(*v) : SqlValue{};
}

template <class R>
QString toText(const R &r) {
  QString out = QString::fromLatin1(R::kTypeName) + QLatin1Char('(');
  bool first = true;
  R::fields(r, [&](const char *field, const char *, const auto &v) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QLatin1String(field) + QStringLiteral(": ") + text(v);
  });
  return out + QLatin1Char(')');
}

template <class R>
std::size_t hashRow(const R &r) {
  // Order counts, as each step multiplies what came before. Field hashes 1 and 2 give (17 * 31 +
  // 1) * 31 + 2 = 16370, swapped they give 16400. Overflow wraps, which is defined for an unsigned
  // type.
  std::size_t h = 17;
  R::fields(r, [&](const char *, const char *, const auto &v) { h = h * 31 + hashOf(v); });
  return h;
}

template <class R>
nlohmann::ordered_json toJsonRow(const R &r) {
  // The ordered type keeps the keys in visiting order instead of sorting them by name.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  R::fields(r, [&](const char *field, const char *, const auto &v) { j[field] = json(v); });
  return j;
}

// Absent values are skipped, but a present null stays as an empty SqlValue: with title set and
// subTitle present but null, the result holds both columns and no others. A change set with
// nothing present gives an empty list. The column names are kept as pointers, not copied.
template <class C>
std::vector<std::pair<const char *, SqlValue>> columnsOf(const C &c) {
  std::vector<std::pair<const char *, SqlValue>> out;
  C::fields(c, [&](const char *, const char *column, const auto &v) {
    if (v.present()) out.emplace_back(column, bound(v.value()));
  });
  return out;
}

}  // namespace solvane::rowsupport
