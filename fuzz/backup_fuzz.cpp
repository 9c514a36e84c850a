// Reads any bytes as a backup file and aborts at the first broken promise:
// the reader refuses exactly the texts that are not one JSON object, and
// only with its three kinds of message; what it keeps is what a restore may
// write (accepted addresses, settings of their kind and range); and a backup
// read, written and read again gives the same content, through the bytes and
// through their decoded text alike.
#include "domain/backup/backup_reader.h"
#include "domain/settings/setting_ranges.h"
#include "domain/settings/setting_table.h"
#include "domain/settings/settings_page.h"
#include "domain/sources/source_link.h"

#include <QDateTime>
#include <QSet>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

using namespace solvane;

namespace {

[[noreturn]] void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

std::optional<BackupContent> read(std::string_view bytes, QString &error) {
  try {
    return readBackup(bytes);
  } catch (const BackupFormatError &e) {
    error = e.message();
    return std::nullopt;
  }
}

void checkAddress(const std::string &url) {
  const QString address = QString::fromStdString(url);
  if (!isSourceLink(address) || address != address.trimmed()) fail("address kept", address);
}

void checkContent(const BackupContent &c) {
  for (const auto *list : {&c.rows.sources, &c.rows.adultSources}) {
    for (const BackupRows::NewSource &s : *list) {
      checkAddress(s.url);
      if (s.refreshHours < kMinRefreshHours || s.refreshHours > kMaxRefreshHours)
        fail("refresh interval out of range", QString::number(s.refreshHours));
    }
  }
  for (const BackupRows::NewSource &s : c.rows.adultSources) {
    if (!s.enabled || s.refreshHours != 24) fail("adult source with its own settings", QString());
  }
  QSet<QString> seen;
  for (const auto &[id, enabled] : c.rows.library) {
    if (seen.contains(QString::fromStdString(id))) fail("library id twice", QString::fromStdString(id));
    seen.insert(QString::fromStdString(id));
  }
  seen.clear();
  for (const auto &[key, id] : c.rows.epgMatches) {
    if (seen.contains(QString::fromStdString(key))) fail("guide match twice", QString::fromStdString(key));
    seen.insert(QString::fromStdString(key));
  }

  // Carried keys only, each once, in the table's order, each of its own kind.
  std::size_t next = 0;
  bool hash = false;
  bool salt = false;
  for (const auto &[key, value] : c.settings) {
    while (next < std::size(kSettingTable) && key != QLatin1String(kSettingTable[next]->key)) ++next;
    if (next == std::size(kSettingTable)) fail("setting out of order or unknown", key);
    const SettingDef &def = *kSettingTable[next++];
    if (!def.carried()) fail("setting not carried", key);
    if (!value) fail("setting without a value", key);
    if (!isOfKind(def, *value)) fail("setting of another kind", key);
    if (const auto *n = std::get_if<qint64>(&*value)) {
      if (clampSetting(def, *n) != *n) fail("setting out of range", key);
    }
    if (&def == &setting::kEpgManualUrls) {
      const auto &urls = std::get<QStringList>(*value);
      for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString &u = urls[i];
        if (!isGuideUrl(u) || u != u.trimmed() || urls.indexOf(u) != i) fail("guide address kept", u);
      }
    }
    hash = hash || &def == &setting::kParentalPinHash;
    salt = salt || &def == &setting::kParentalPinSalt;
  }
  if (hash != salt) fail("PIN digest and salt apart", QString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  QString error;
  const std::optional<BackupContent> content = read(bytes, error);

  // "not json" exactly for what is not one JSON object (the parser alone
  // would stop at a NUL byte).
  const bool isObject = [&] {
    if (bytes.find('\0') != std::string_view::npos) return false;
    const auto parsed = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
  }();
  if ((error == QLatin1String("not json")) == isObject) fail("not json disagrees with a JSON parse", error);
  if (!content) {
    if (error != QLatin1String("not json") && error != QLatin1String("format") &&
        !error.startsWith(QLatin1String("type: ")))
      fail("unknown error", error);
    return 0;
  }
  checkContent(*content);

  // What was read is valid UTF-8, and its text reads the same.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) fail("read from malformed UTF-8", QString());
  const QByteArray again = text.toUtf8();
  if (read(std::string_view(again.constData(), static_cast<std::size_t>(again.size())), error) != content)
    fail("the decoded text reads differently", error);

  // Written and read again: the same content, and the same text once more.
  const QDateTime at(QDate(2025, 3, 5), QTime(9, 7, 3, 42));
  const std::string written = writeBackup(*content, at);
  const std::optional<BackupContent> reread = read(written, error);
  if (!reread) fail("a written backup does not read", error);
  if (*reread != *content) fail("written and read again differs", QString::fromStdString(written));
  if (writeBackup(*reread, at) != written) fail("writing is not stable", QString::fromStdString(written));
  return 0;
}
