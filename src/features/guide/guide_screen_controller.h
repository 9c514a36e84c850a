#pragma once

#include "domain/channels/player_channels.h"
#include "domain/graph/provider_controller.h"
#include "domain/guide/guide_grid.h"
#include "domain/models/keyed_list_model.h"
#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

struct GuideChannelRow {
  QString key;
  QString name;
  QString logo;
  bool operator==(const GuideChannelRow &) const = default;
};

// The channel column of the guide: one row per guide row.
class GuideChannelsModel : public KeyedListModel<GuideChannelsModel, GuideChannelRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the guide screen")

 public:
  enum Roles { KeyRole = Qt::UserRole + 1, NameRole, LogoRole };
  Q_ENUM(Roles)

  using KeyedListModel::KeyedListModel;
  void showGuideChannels(std::vector<GuideChannelRow> rows) { sync(std::move(rows)); }

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static const QString &keyOf(const GuideChannelRow &row) { return row.key; }
};

// One programme block of a guide row, as QML's value type `guideBlock`.
struct GuideBlock {
  Q_GADGET
  QML_VALUE_TYPE(guideBlock)
  // The programme's position in its row.
  Q_PROPERTY(int index MEMBER index CONSTANT)
  Q_PROPERTY(double x MEMBER x CONSTANT)
  Q_PROPERTY(double width MEMBER width CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString startText MEMBER startText CONSTANT)
  Q_PROPERTY(QString endText MEMBER endText CONSTANT)
  Q_PROPERTY(QString channelName MEMBER channelName CONSTANT)
  Q_PROPERTY(bool isNow MEMBER isNow CONSTANT)
  Q_PROPERTY(bool isPast MEMBER isPast CONSTANT)
  Q_PROPERTY(bool hasReminder MEMBER hasReminder CONSTANT)
  Q_PROPERTY(bool canCatchup MEMBER canCatchup CONSTANT)

 public:
  int index = -1;
  double x = 0;
  double width = 0;
  QString title;
  QString startText;
  QString endText;
  QString channelName;
  bool isNow = false;
  bool isPast = false;
  bool hasReminder = false;
  bool canCatchup = false;

  // A repeater keeps its delegates when the list it is given again is equal.
  bool operator==(const GuideBlock &) const = default;
};

// The guide screen's state for QML: the rows, the grid's origin and span,
// the now line, the blocks and time labels of the stretch in view.
// Programmes are read again only when the guide, the matched guide channels,
// the catch-up window or the span change; the minute tick moves the now line
// and the block states and reads nothing.
// The base is named in full so the QML type information can find it.
class GuideScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int content READ content NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(solvane::GuideChannelsModel *channels READ channels CONSTANT)
  Q_PROPERTY(double gridWidth READ gridWidth NOTIFY changed)
  Q_PROPERTY(double nowX READ nowX NOTIFY changed)
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  enum Content { Loading, Empty, Grid };
  Q_ENUM(Content)

  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit GuideScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~GuideScreenController() override;

  [[nodiscard]] int content() const;
  [[nodiscard]] bool refreshing() const { return refreshing_; }
  [[nodiscard]] GuideChannelsModel *channels() { return &channels_; }
  [[nodiscard]] double gridWidth() const;
  [[nodiscard]] double nowX() const;
  // Bumps whenever the blocks may look different (rows, tick, reminders).
  [[nodiscard]] int revision() const { return revision_; }

  // The blocks of `row` meeting [fromX, toX).
  Q_INVOKABLE QList<solvane::GuideBlock> blocks(int row, double fromX, double toX) const;
  // The time labels meeting [fromX, toX): maps of x, text, bold, hour.
  Q_INVOKABLE QVariantList labels(double fromX, double toX) const;
  // The programme of `row` at `x`, else the nearest one; -1 for none.
  Q_INVOKABLE int programAt(int row, double x) const;
  Q_INVOKABLE int programCount(int row) const;
  // x and width of a block.
  Q_INVOKABLE QVariantMap programSpan(int row, int index) const;
  Q_INVOKABLE void refresh();
  // The channels of all rows in row order, for the player.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const;

  [[nodiscard]] const std::vector<GuideRow> &rows() const { return rows_; }
  [[nodiscard]] const QDateTime &origin() const { return origin_; }
  [[nodiscard]] int days() const;
  [[nodiscard]] QDateTime now() const { return now_; }
  [[nodiscard]] Language language() const { return language_; }
  // How many times programmes were read (tests and benchmarks).
  [[nodiscard]] int readCount() const { return reads_; }

 signals:
  void changed();

 private:
  void update() override;
  void read(const EpgMatchMap &match, const QDateTime &from, int days);
  void rebuild();

  struct Read {
    QList<QString> ids;
    std::int64_t version = 0;
    QDateTime from;
    int days = 0;
    bool operator==(const Read &) const = default;
  };

  Language language_ = kFallbackLanguage;
  bool refreshing_ = false;
  bool loaded_ = false;
  QDateTime now_;
  QDateTime origin_;  // valid while a grid is shown
  std::shared_ptr<const EpgMatchMap> match_;
  std::shared_ptr<const MergedChannelList> list_;
  std::shared_ptr<const std::vector<Reminder>> reminders_;
  std::optional<Read> lastRead_;
  std::optional<Read> wanted_;
  GuideGroups groups_;  // of lastRead_
  std::vector<GuideRow> rows_;
  GuideChannelsModel channels_;
  std::unique_ptr<QObject> readContext_;
  int reads_ = 0;
  int revision_ = 0;
};

}  // namespace solvane
