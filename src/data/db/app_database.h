#pragma once

// AppDatabase: the one way the program reads and writes its SQLite store.
//
// Construction never fails and never blocks: it starts connecting at once in
// the background to the process's one database server for that file (a
// worker thread found through a process-wide registry; every opener of the
// same file in the process reaches the same server). The file is opened and
// its schema created or upgraded before the first statement runs.
//
// Every operation is one job on the database thread and returns a QFuture.
// A failure arrives as a DatabaseException. `co_await` (QCoro) resumes on
// the awaiting thread; with QFuture::then pass a context object
// (`.then(this, ...)`) to land on that object's thread; without one the
// continuation runs on the database thread.
//
// Watches (`watchXxx`) deliver std::shared_ptr<const Result> on the creating
// thread: once at once, then after each announced change of a table they
// read. Writes announce the tables they changed after commit; a rolled-back
// write announces nothing.

#include "data/db/backup_rows.h"
#include "data/db/companions.h"
#include "data/db/database_exception.h"
#include "data/db/epg_program_columns.h"
#include "data/db/rows.h"
#include "data/db/watch.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <concepts>
#include <variant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane {

namespace dbdetail {
class Connection;
class Opener;
class SqliteDb;
}  // namespace dbdetail

// Request headers of a stream, in order ("User-Agent" before "Referer").
using TextHeaders = QList<std::pair<QString, QString>>;

// `ChannelHeaders.httpHeaders`: "User-Agent" = userAgent, then
// "Referer" = referrer, each only when set.
[[nodiscard]] TextHeaders httpHeaders(const Channel &channel);

// Stream address -> headers of the first row with that address, in the order
// the rows came.
using EnabledStreams = QList<std::pair<QString, TextHeaders>>;

// Stored health rows, each shared and never changed.
using HealthRows = std::vector<std::shared_ptr<const StreamHealthData>>;

enum class ConnectionState { Connecting, Connected, Failed };

// Programmes of a guide import, encoded by the caller's thread as UTF-8
// texts in one buffer, so the database job neither converts nor frees texts
// one by one. Rows stay in the order added.
class EpgProgramChunk {
 public:
  struct Span {
    std::uint32_t offset = 0;
    std::int32_t size = -1;  // -1: null
  };
  struct Row {
    std::optional<std::int64_t> id;
    std::int64_t times[programcolumns::kTimeCount] = {};  // by programcolumns::TimeField
    Span texts[programcolumns::kTextCount];               // by programcolumns::TextField
  };

  // The programme's columns of kinds Channel, Time, Text and OptText, from
  // members of their names (a programme row, a change set, a guide's
  // programme); a text it lacks, or an absent one, is null.
  template <class Programme>
  void add(const Programme &p, std::optional<std::int64_t> id = std::nullopt) {
    Row r;
    r.id = id;
#define SOLVANE_CHUNK_TEXT(member, Member) \
  if constexpr (requires { p.member; }) r.texts[programcolumns::k##Member] = addText(p.member);
#define SOLVANE_CHUNK_TIME(member, Member) \
  if constexpr (requires { p.member; }) r.times[programcolumns::k##Member] = seconds(p.member);
#define SOLVANE_CHUNK_ADD(kind, member, Member, column)                  \
  SOLVANE_EPG_PROGRAM_IF_TEXT_##kind(SOLVANE_CHUNK_TEXT(member, Member)) \
      SOLVANE_EPG_PROGRAM_IF_TIME_##kind(SOLVANE_CHUNK_TIME(member, Member))
    SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_CHUNK_ADD)
#undef SOLVANE_CHUNK_ADD
#undef SOLVANE_CHUNK_TIME
#undef SOLVANE_CHUNK_TEXT
    rows_.push_back(r);
  }
  [[nodiscard]] std::size_t size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  [[nodiscard]] const std::vector<Row> &rows() const { return rows_; }
  [[nodiscard]] std::string_view text(Span s) const {
    return {bytes_.data() + s.offset, static_cast<std::size_t>(s.size < 0 ? 0 : s.size)};
  }

 private:
  Span addText(QStringView text);
  Span addText(const QString &text) { return addText(QStringView(text)); }
  Span addText(const std::optional<QString> &text) { return text ? addText(*text) : Span{}; }
  Span addText(const OptText &text) { return text ? addText(*text) : Span{}; }
  template <class T>
  Span addText(const Value<T> &v) {
    return v.present() ? addText(v.value()) : Span{};
  }
  static std::int64_t seconds(const QDateTime &t) { return t.toSecsSinceEpoch(); }
  static std::int64_t seconds(const Value<QDateTime> &t) { return t.present() ? seconds(t.value()) : 0; }

  std::string bytes_;
  std::vector<Row> rows_;
};

class AppDatabase {
 public:
  // The program's database: tovin.sqlite in the application-support folder.
  AppDatabase();
  // A database at an explicit file path (tests, tools). Openers of the same
  // path share one server.
  explicit AppDatabase(const QString &filePath);
  // Closes this opener's connection; the server stays while other openers
  // use it and stops with the last one. Jobs already posted still run.
  ~AppDatabase();
  AppDatabase(const AppDatabase &) = delete;
  AppDatabase &operator=(const AppDatabase &) = delete;

  [[nodiscard]] ConnectionState state() const;
  [[nodiscard]] QString filePath() const;
  // Finishes once the file is open and its schema current; fails with the
  // opening's failure (its openProblem() says why).
  QFuture<void> opened();

  // --- Sources ---
  QFuture<std::vector<Source>> allSources();
  std::unique_ptr<Watch<std::vector<Source>>> watchSources();
  // Fails with Kind::NoSuchRow when there is no such source.
  QFuture<Source> sourceById(std::int64_t id);
  // The new row id.
  QFuture<std::int64_t> addSource(SourcesCompanion source);
  // The number of changed rows; a change set without present values runs
  // nothing and gives 0.
  QFuture<std::int64_t> updateSource(std::int64_t id, SourcesCompanion changes);
  QFuture<void> deleteSource(std::int64_t id);
  // Brings one catalogue entry into the sources, in one transaction: nothing
  // when a row holds `catalogId`; else the first row with `url` and no
  // catalogue id takes it; else a new row named by the id. Safe beside
  // another program seeding the same file: the schema holds one row per id.
  QFuture<void> seedCatalogSource(QString catalogId, QString url, bool enabled);
  // A backup's rows, in one transaction (all or nothing): sources and adult
  // sources whose address is not stored yet (each address once), the
  // enabled flag of stored sources of the library's catalogue ids,
  // favourites after the last one in file order (a stored key moves there
  // and takes the file's name), and guide matches inserted or replaced.
  // `adultCatalogId` is the catalogue id of the adult sources. A
  // `pendingSettings` name is stored in the same transaction (the side file
  // that holds the backup's settings until they are in the store). The
  // number of sources added.
  QFuture<std::int64_t> mergeBackup(std::shared_ptr<const BackupRows> rows, QString adultCatalogId,
                                    QString pendingSettings = {});
  // The side-file names stored by mergeBackup and not yet cleared.
  QFuture<QStringList> pendingSettings();
  QFuture<void> clearPendingSettings(QString name);

  // --- Channels ---
  // Replaces the source's channel rows in one transaction. Each entry's
  // sourceId and position are set here (position = index from 0). A `stamp`
  // is written to the source's row in the same transaction, so the row's
  // count and time never disagree with its channels.
  QFuture<void> replaceChannels(std::int64_t sourceId, std::vector<ChannelsCompanion> entries,
                                std::optional<SourcesCompanion> stamp = std::nullopt);
  // The same for playlist entries or rows (any type with the read functions
  // and members of the columns a playlist entry has, see channel_columns.h).
  // The entries are stored as they are, without a copy of their texts.
  template <class Entry>
    requires std::derived_from<Entry, ChannelTextFields> QFuture<void> replaceChannels(
        std::int64_t sourceId, std::vector<Entry> entries,
        std::optional<SourcesCompanion> stamp = std::nullopt) {
      auto held = std::make_shared<const std::vector<Entry>>(std::move(entries));
      const std::size_t count = held->size();
      return replaceChannelRows(
          sourceId, count, [held](std::size_t i) { return rowViewOf((*held)[i]); }, std::move(stamp));
    }
  // Channels of enabled sources, by source id, then position.
  std::unique_ptr<Watch<std::vector<Channel>>> watchVisibleChannels();
  QFuture<std::vector<Channel>> allChannels();
  // Calls `each` on the database thread with each distinct source id, tvg id
  // and country of the channels of enabled sources, as a row with only those
  // fields (no list of them is made: 200,000 rows would be 80 MB).
  QFuture<void> forEachVisibleCountryFields(std::function<void(const Channel &)> each);
  QFuture<EnabledStreams> enabledStreams();
  // The enabled streams whose last check is old enough to repeat: no health
  // row, or checked at least 3 days before `now` for a dead or geo-blocked
  // row, 1 day for any other. Never checked first, then the oldest check.
  // Chosen in the database, so a large table's health rows stay there.
  QFuture<EnabledStreams> dueStreams(QDateTime now);
  // Addresses of the source's channels that have no health row, each once,
  // in position order; none when the source is disabled.
  QFuture<QStringList> uncheckedUrlsOf(std::int64_t sourceId);
  QFuture<std::int64_t> maxCatchupDays();

  // --- Stream health ---
  // Fills previousStatus and failCount from the stored rows, in one job.
  QFuture<void> saveHealth(std::vector<StreamHealthCompanion> items);
  QFuture<QHash<QString, StreamHealthData>> healthByUrl();
  // The health rows, a re-read sharing every unchanged record with the
  // list before.
  std::unique_ptr<Watch<HealthRows>> watchHealth();
  // Removes rows of addresses no channel holds; announces nothing.
  QFuture<void> pruneHealth();

  // --- Guide ---
  // std::nullopt removes the match; an empty text is stored as it is.
  QFuture<void> setEpgMatch(QString channelKey, std::optional<QString> epgChannelId);
  QFuture<void> replaceEpgSource(QString sourceUrl, std::vector<EpgChannelsCompanion> channels,
                                 std::vector<EpgProgramsCompanion> programs);

  // A large guide is stored in steps, each one short job, so other jobs run
  // between them; readers see the address's old guide until the swap.
  // Each import is a generation with a table of its own; readers see only
  // the current generation of each address (the view epg_programs).
  //
  // A new hidden generation for the address, with its empty table.
  QFuture<std::int64_t> beginEpgImport(QString sourceUrl);
  // Appends programmes to a hidden generation in the order given (the rows'
  // ids and source addresses are ignored; they are set here); a channel and
  // start already written is passed over. Gives the programmes written.
  QFuture<std::int64_t> addEpgImportPrograms(std::int64_t generation, QString sourceUrl,
                                             std::vector<EpgProgram> programs);
  QFuture<std::int64_t> addEpgImportPrograms(std::int64_t generation, QString sourceUrl,
                                             EpgProgramChunk programs);
  // In one short transaction: the address's channels are replaced (insert-
  // or-replace on the id) and the generation becomes its current one. With
  // `onePerStart`, only the first written programme of each channel and
  // start stays (one pass over the generation's index first). Gives the
  // generations it replaced, whose rows are now hidden.
  QFuture<QList<std::int64_t>> commitEpgImport(std::int64_t generation, QString sourceUrl,
                                               std::vector<EpgChannelsCompanion> channels,
                                               bool onePerStart = false);
  // Drops the table and the row of a generation that is not current; a
  // current generation is left alone. With `returnSpace`, the free pages
  // this leaves at the end of the file are cut off in the same transaction,
  // so on a full disk the drop writes little more than the schema.
  QFuture<void> dropEpgGeneration(std::int64_t generation, bool returnSpace = false);
  // Generations that are not current: imports that failed or were cut short,
  // and replaced ones not yet removed.
  QFuture<QList<std::int64_t>> hiddenEpgGenerations();
  // Removes programmes that end before `cutoff`, whose stop is not after
  // their start or that last over 7 days, every generation and guide
  // channel of an address not kept, and channel keys no table holds.
  QFuture<void> cleanupEpg(QDateTime cutoff, QList<QString> keepSourceUrls);
  // The guide addresses that have stored guide channels.
  QFuture<QSet<QString>> storedEpgSourceUrls();
  std::unique_ptr<Watch<std::vector<EpgMatch>>> watchEpgMatches();
  // In stored order (rowid), so the first channel of a name is the same in every run.
  std::unique_ptr<Watch<std::vector<EpgChannel>>> watchEpgChannels();
  // Programmes (of current generations, as every read) with stop > from
  // and start < to, by channel id, then start;
  // only those channels when channelIds is given (an empty set gives none).
  QFuture<std::vector<EpgProgram>> programsBetween(QDateTime from, QDateTime to,
                                                   std::optional<QList<QString>> channelIds = std::nullopt);
  // count * 31 XOR max(id); changes whenever the programme table does.
  std::unique_ptr<Watch<std::int64_t>> watchEpgVersion();

  // --- Favourites ---
  // Read of the last position and the write run as one job.
  QFuture<void> addFavorite(QString channelKey, QString name);
  QFuture<void> reorderFavorites(QList<QString> channelKeys);
  QFuture<void> removeFavorite(QString channelKey);
  std::unique_ptr<Watch<std::vector<Favorite>>> watchFavorites();

  // --- Watch history ---
  // Adds the seconds to the channel's total and keeps the 100 most recent
  // channels; announces watch_history so the shown history follows.
  QFuture<void> recordWatching(QString channelKey, QString name, std::int64_t seconds);
  // At most 30, most recent first.
  std::unique_ptr<Watch<std::vector<HistoryEntry>>> watchHistoryEntries();
  QFuture<void> clearHistory();

  // --- Reminders ---
  QFuture<std::int64_t> addReminder(RemindersCompanion reminder);
  QFuture<void> deleteReminder(std::int64_t id);
  std::unique_ptr<Watch<std::vector<Reminder>>> watchReminders();

  // Finishes once what was written so far is copied from the write-ahead log
  // into the database file (off the database thread). A writer of many short
  // transactions waits for it now and then: the log is reset only when it
  // has been copied whole between two writes.
  QFuture<void> copyLogBack();
  // One step of giving the file's free pages back to the disk, each its own
  // short job; true while steps remain. A file made before incremental
  // vacuum is rebuilt once (VACUUM, one long job) when its free pages pass
  // 16 MiB or a quarter of it.
  QFuture<bool> returnFreeSpace();
  // Copies what the log holds into the file and truncates the log; false
  // while the log's copier (copyLogBack) is busy. Short after copyLogBack.
  QFuture<bool> truncateLog();

  // Runs `job` on the database thread with the open database (tests and
  // tools; typed operations are preferred).
  template <class T>
  QFuture<T> runJob(std::function<T(dbdetail::SqliteDb &)> job);

 private:
  // One channel row to store: a value per column a playlist entry has (see
  // channel_columns.h), in column order, as views into texts that live
  // until the store is done.
  using BoundArg = std::variant<std::monostate, std::int64_t, QAnyStringView>;
  using ChannelRowView = std::array<BoundArg, channelcolumns::kEntryCount>;
  using ChannelRowAt = std::function<ChannelRowView(std::size_t)>;
  QFuture<void> replaceChannelRows(std::int64_t sourceId, std::size_t count, ChannelRowAt rowAt,
                                   std::optional<SourcesCompanion> stamp);

  static BoundArg boundOf(Utf8Text v) { return QAnyStringView(v.view()); }
  static BoundArg boundOf(const std::optional<Utf8Text> &v) { return v ? boundOf(*v) : BoundArg(); }
  static BoundArg boundOf(const QString &v) { return QAnyStringView(v); }
  static BoundArg boundOf(const OptText &v) { return v ? boundOf(*v) : BoundArg(); }
  static BoundArg boundOf(const std::optional<std::int64_t> &v) { return v ? BoundArg(*v) : BoundArg(); }
  template <class T>
  static BoundArg boundOf(const Value<T> &v) {
    return v.present() ? boundOf(v.value()) : BoundArg();
  }

  // Playlist entries, rows and change sets alike.
  template <class Entry>
  static ChannelRowView rowViewOf(const Entry &e) {
    ChannelRowView r;
    std::size_t i = 0;
    if constexpr (requires { e.name(); }) {
      // Entries that keep their texts behind read functions.
#define SOLVANE_READ_Packed(member) e.member()
#define SOLVANE_READ_OptPacked(member) e.member()
#define SOLVANE_READ_Shared(member) e.member
#define SOLVANE_READ_OptInt(member) e.member
#define SOLVANE_VIEW_OF(kind, member, Member, column) \
  SOLVANE_IF_ENTRY_##kind(r[i++] = boundOf(SOLVANE_READ_##kind(member));)
      SOLVANE_CHANNEL_COLUMNS(SOLVANE_VIEW_OF)
#undef SOLVANE_VIEW_OF
#undef SOLVANE_READ_Packed
#undef SOLVANE_READ_OptPacked
#undef SOLVANE_READ_Shared
#undef SOLVANE_READ_OptInt
    } else {
#define SOLVANE_VIEW_OF(kind, member, Member, column) SOLVANE_IF_ENTRY_##kind(r[i++] = boundOf(e.member);)
      SOLVANE_CHANNEL_COLUMNS(SOLVANE_VIEW_OF)
#undef SOLVANE_VIEW_OF
    }
    return r;
  }

  // Runs on the database thread with the open database, or with null and the
  // failure when the database cannot be reached or opened.
  using RawJob = std::function<void(dbdetail::SqliteDb *, const DatabaseException *)>;
  void post(RawJob job);
  using WatchQuery =
      std::function<std::shared_ptr<const void>(dbdetail::SqliteDb &, const std::shared_ptr<const void> &)>;
  void subscribe(WatchBase *watch, std::uint32_t tables, WatchQuery query, bool keepsLast);
  template <class T>
  std::unique_ptr<Watch<T>> makeWatch(std::uint32_t tables, std::function<T(dbdetail::SqliteDb &)> query);
  // A watch whose query is handed its last result and gives that very object
  // back when nothing changed (a published value that is the same object
  // changes nothing downstream).
  template <class T>
  std::unique_ptr<Watch<T>> makeReusingWatch(
      std::uint32_t tables,
      std::function<std::shared_ptr<const T>(dbdetail::SqliteDb &, const std::shared_ptr<const T> &last)>
          query);

  std::shared_ptr<dbdetail::Opener> opener_;
};

}  // namespace solvane

#include "data/db/app_database_impl.h"
