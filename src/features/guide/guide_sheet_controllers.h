#pragma once

// The controllers of the guide's sheets and dialog: the programme sheet, the
// guide match dialog, the reminders sheet and the in-app reminder notice.
// The bases are named in full so the QML type information can find them.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "domain/channels/player_channels.h"
#include "domain/graph/provider_controller.h"
#include "domain/models/keyed_list_model.h"
#include "l10n/app_localizations.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace solvane {

class GuideScreenController;

class ProgramSheetController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subTitle READ subTitle NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
  Q_PROPERTY(QString timeRangeText READ timeRangeText NOTIFY changed)
  Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
  Q_PROPERTY(bool showCatchup READ showCatchup NOTIFY changed)
  Q_PROPERTY(bool running READ running NOTIFY changed)
  Q_PROPERTY(bool showRecord READ showRecord NOTIFY changed)
  Q_PROPERTY(bool showReminder READ showReminder NOTIFY changed)
  Q_PROPERTY(bool hasReminder READ hasReminder NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ProgramSheetController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  // The programme `index` of the guide's row `row`.
  Q_INVOKABLE void show(solvane::GuideScreenController *guide, int row, int index);
  void setProgramme(MergedChannelPtr channel, EpgProgram programme);

  [[nodiscard]] QString title() const { return programme_.title; }
  [[nodiscard]] QString subTitle() const { return programme_.subTitle.value_or(QString()); }
  [[nodiscard]] QString description() const { return programme_.description.value_or(QString()); }
  [[nodiscard]] QString dateText() const;
  [[nodiscard]] QString timeRangeText() const;
  [[nodiscard]] QString channelName() const { return channel_ ? channel_->name : QString(); }
  [[nodiscard]] bool showCatchup() const { return actions_.catchup; }
  [[nodiscard]] bool running() const { return actions_.running; }
  [[nodiscard]] bool showRecord() const { return actions_.record; }
  [[nodiscard]] bool showReminder() const { return actions_.reminder; }
  [[nodiscard]] bool hasReminder() const { return reminder_.has_value(); }

  Q_INVOKABLE void watchCatchup();
  // Hands the recording to the recording service; the notice to show.
  Q_INVOKABLE QString record();
  // Sets or cancels the reminder; `notice` follows a set.
  Q_INVOKABLE void toggleReminder();
  // The one channel, for the player.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const { return PlayerChannels::of(channel_); }

 signals:
  void changed();
  void notice(const QString &text);

 private:
  void update() override;

  struct Actions {
    bool catchup = false, running = false, record = false, reminder = false;
  };
  const AppLocalizations *l_ = nullptr;
  MergedChannelPtr channel_;
  EpgProgram programme_;
  Actions actions_;
  std::optional<Reminder> reminder_;
  bool busy_ = false;
};

struct GuideMatchRow {
  QString id;
  QString name;
  bool selected = false;
  bool operator==(const GuideMatchRow &) const = default;
};

class GuideMatchModel : public KeyedListModel<GuideMatchModel, GuideMatchRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the guide match dialog")

 public:
  enum Roles { IdRole = Qt::UserRole + 1, NameRole, SelectedRole };
  using KeyedListModel::KeyedListModel;
  void showMatches(std::vector<GuideMatchRow> rows) { sync(std::move(rows)); }
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static const QString &keyOf(const GuideMatchRow &row) { return row.id; }
};

class GuideMatchController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString channelKey READ channelKey WRITE setChannelKey NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(solvane::GuideMatchModel *model READ model CONSTANT)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit GuideMatchController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] QString channelKey() const { return channelKey_; }
  void setChannelKey(const QString &key);
  [[nodiscard]] QString search() const { return search_; }
  void setSearch(const QString &text);
  [[nodiscard]] GuideMatchModel *model() { return &model_; }
  [[nodiscard]] std::optional<QString> current() const { return current_; }

  // null or undefined: the automatic match; "": no guide; else that guide
  // channel. `picked` follows the write.
  Q_INVOKABLE void pick(const QVariant &id);

 signals:
  void changed();
  void picked();

 private:
  void update() override;

  QString channelKey_;
  QString search_;
  std::optional<QString> current_;
  GuideMatchModel model_;
};

struct ReminderListRow {
  std::int64_t id = 0;
  QString title;
  QString line;
  bool operator==(const ReminderListRow &) const = default;
};

class ReminderListModel : public KeyedListModel<ReminderListModel, ReminderListRow, std::int64_t> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the reminders sheet")

 public:
  enum Roles { IdRole = Qt::UserRole + 1, TitleRole, LineRole };
  using KeyedListModel::KeyedListModel;
  void showReminders(std::vector<ReminderListRow> rows) { sync(std::move(rows)); }
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static std::int64_t keyOf(const ReminderListRow &row) { return row.id; }
};

class RemindersController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::ReminderListModel *model READ model CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit RemindersController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] ReminderListModel *model() { return &model_; }
  [[nodiscard]] int count() const { return model_.rowCount(); }
  Q_INVOKABLE void remove(int row);

 signals:
  void changed();

 private:
  void update() override;

  std::vector<Reminder> reminders_;
  ReminderListModel model_;
};

class ReminderNoticeController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showing READ showing NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(int serial READ serial NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ReminderNoticeController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] bool showing() const { return showing_; }
  [[nodiscard]] QString title() const { return title_; }
  [[nodiscard]] QString body() const { return body_; }
  // Counts the notices, so a second one restarts the notice's timer.
  [[nodiscard]] int serial() const { return serial_; }
  // Opens the notice's channel in the player (through the pending channel).
  Q_INVOKABLE void watchChannel();
  Q_INVOKABLE void dismiss();

 signals:
  void changed();

 private:
  void update() override;

  bool showing_ = false;
  QString title_, body_, channelKey_;
  std::int64_t reminderId_ = -1;
  int serial_ = 0;
};

}  // namespace solvane
