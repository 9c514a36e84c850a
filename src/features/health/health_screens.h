#pragma once

// The controllers of the channel check screens: the health page, the page of
// hidden channels and the quality filter's empty view. Each shows provider
// state and starts work through the scan and replacement controllers; leaving
// a screen never stops that work.
// Bases are named in full so the QML type information can find them.

#include "data/channels/channel_merge.h"
#include "data/health/health_scanner.h"
#include "domain/channels/player_channels.h"
#include "domain/graph/health_throttle.h"
#include "domain/graph/provider_controller.h"
#include "domain/health/health_screen.h"
#include "domain/health/scan_controller.h"
#include "domain/models/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane {

class AppLocalizations;

// The tiles of the "By source" card, by source id (see KeyedListModel), so a
// focused tile keeps the focus through the health map's publications.
class SourceHealthModel : public KeyedListModel<SourceHealthModel, SourceHealthTile, std::int64_t> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the channel check page")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { SourceIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, FractionRole };
  Q_ENUM(Roles)
  using Row = SourceHealthTile;

  explicit SourceHealthModel(QObject *parent = nullptr);
  void showSourceHealth(std::vector<Row> tiles);

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static std::int64_t keyOf(const Row &row) { return row.sourceId; }

 signals:
  void countChanged();
};

class HealthScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  Q_PROPERTY(int scanChecked READ scanChecked NOTIFY changed)
  Q_PROPERTY(int scanTotal READ scanTotal NOTIFY changed)
  Q_PROPERTY(int scanWorking READ scanWorking NOTIFY changed)
  Q_PROPERTY(int scanBroken READ scanBroken NOTIFY changed)
  Q_PROPERTY(double scanFraction READ scanFraction NOTIFY changed)
  Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
  Q_PROPERTY(QString lastCheckText READ lastCheckText NOTIFY changed)
  // checked, working, broken, stoppedWorking, cameBack of the last summary.
  Q_PROPERTY(QVariantList summaryCounts READ summaryCounts NOTIFY changed)
  Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
  // 0 idle, 1 searching, 2 checking.
  Q_PROPERTY(int replacementPhase READ replacementPhase NOTIFY changed)
  Q_PROPERTY(bool hasReplacementSummary READ hasReplacementSummary NOTIFY changed)
  Q_PROPERTY(int replacementFound READ replacementFound NOTIFY changed)
  Q_PROPERTY(int replacementRevived READ replacementRevived NOTIFY changed)
  Q_PROPERTY(solvane::SourceHealthModel *sources READ sources CONSTANT)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit HealthScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] bool scanning() const { return scan_.has_value(); }
  [[nodiscard]] int scanChecked() const { return scan_ ? scan_->checked : 0; }
  [[nodiscard]] int scanTotal() const { return scan_ ? scan_->total : 0; }
  [[nodiscard]] int scanWorking() const { return scan_ ? scan_->working : 0; }
  [[nodiscard]] int scanBroken() const { return scan_ ? scan_->broken : 0; }
  [[nodiscard]] double scanFraction() const;
  [[nodiscard]] bool hasSummary() const { return summary_.has_value(); }
  [[nodiscard]] QString lastCheckText() const { return lastCheckText_; }
  [[nodiscard]] QVariantList summaryCounts() const;
  [[nodiscard]] int hiddenCount() const { return hiddenCount_; }
  [[nodiscard]] int replacementPhase() const { return static_cast<int>(replacement_.phase); }
  [[nodiscard]] bool hasReplacementSummary() const { return replacement_.summary.has_value(); }
  [[nodiscard]] int replacementFound() const {
    return replacement_.summary ? replacement_.summary->found : 0;
  }
  [[nodiscard]] int replacementRevived() const {
    return replacement_.summary ? replacement_.summary->revived : 0;
  }
  [[nodiscard]] SourceHealthModel *sources() { return &sources_; }

  // Every enabled link.
  Q_INVOKABLE void scanAll();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void findReplacements();

 signals:
  void changed();

 private:
  void update() override;

  std::optional<ScanProgress> scan_;
  std::optional<ScanSummary> summary_;
  QString lastCheckText_;
  int hiddenCount_ = 0;
  ReplacementState replacement_;
  SourceHealthModel sources_;
};

struct HiddenChannelRow {
  QString key, name, logo, subtitle;
  // The colour class of the best link's status: "good", "slow", "bad" or
  // "muted" (unknown or unchecked).
  QString tone;
  bool operator==(const HiddenChannelRow &) const = default;
};

class HiddenChannelsModel : public KeyedListModel<HiddenChannelsModel, HiddenChannelRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the hidden channels page")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { KeyRole = Qt::UserRole + 1, NameRole, LogoRole, SubtitleRole, ToneRole };
  Q_ENUM(Roles)
  using Row = HiddenChannelRow;

  explicit HiddenChannelsModel(QObject *parent = nullptr);
  void showHiddenChannels(const MergedChannelList &channels, const AppLocalizations &l);

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static QString keyOf(const Row &row) { return row.key; }

 signals:
  void countChanged();
};

class HiddenChannelsController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::HiddenChannelsModel *model READ model CONSTANT)
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit HiddenChannelsController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] HiddenChannelsModel *model() { return &model_; }
  [[nodiscard]] bool scanning() const { return scanning_; }

  // Checks every link of the channel at `row` again.
  Q_INVOKABLE void tryAgain(int row);
  // The whole hidden list for the player.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const { return PlayerChannels(hidden_); }

 signals:
  void changed();

 private:
  void update() override;

  std::shared_ptr<const MergedChannelList> hidden_;
  bool scanning_ = false;
  HiddenChannelsModel model_;
};

}  // namespace solvane
