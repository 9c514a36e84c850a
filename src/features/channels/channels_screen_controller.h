#pragma once

#include "components/channel_grid_model.h"
#include "domain/channels/channel_filter.h"
#include "domain/channels/channels_content.h"
#include "domain/channels/player_channels.h"
#include "domain/graph/provider_controller.h"
#include "domain/health/scan_controller.h"
#include "domain/providers/provider.h"
#include "features/channels/groups_model.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace solvane {

// The state of the channels tab for QML: the content to show, the groups of
// the current mode with their labels, the grid's model, the scan strip. The
// grouping mode, the selected group and the search text live in the
// providers of the filter, so they survive the tab. A list that cannot be
// read makes the content `Failed`, with the base's failure text.
// The base is named in full so the QML type information can find it.
class ChannelsScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::ChannelGridModel *model READ model CONSTANT)
  Q_PROPERTY(QString language READ language NOTIFY changed)
  Q_PROPERTY(int content READ content NOTIFY changed)
  Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  Q_PROPERTY(double scanFraction READ scanFraction NOTIFY changed)
  Q_PROPERTY(QString scanText READ scanText NOTIFY changed)
  Q_PROPERTY(int groupMode READ groupMode NOTIFY changed)
  Q_PROPERTY(solvane::GroupsModel *groups READ groups CONSTANT)
  Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(bool showAdultLock READ showAdultLock NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText NOTIFY changed)

 public:
  enum Content { Loading, QualityEmpty, NoChannels, Grid, Failed };
  Q_ENUM(Content)

  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ChannelsScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~ChannelsScreenController() override;

  [[nodiscard]] ChannelGridModel *model() { return &model_; }
  [[nodiscard]] int content() const;
  [[nodiscard]] QString language() const;
  [[nodiscard]] bool searchEnabled() const { return loaded_ && !channels_->empty() && !failed(); }
  [[nodiscard]] bool refreshing() const { return refreshing_; }
  [[nodiscard]] bool scanning() const { return scan_.has_value(); }
  [[nodiscard]] double scanFraction() const;
  [[nodiscard]] QString scanText() const;
  [[nodiscard]] int groupMode() const { return static_cast<int>(mode_); }
  // "All" first, then the groups, then the adult entry when offered.
  [[nodiscard]] GroupsModel *groups() { return &groups_; }
  [[nodiscard]] int totalCount() const;
  [[nodiscard]] QString countText() const;
  [[nodiscard]] bool showAdultLock() const { return showAdultLock_; }
  [[nodiscard]] QString searchText() const { return searchText_; }

  Q_INVOKABLE void setGroupMode(int mode);
  // null or undefined: all groups.
  Q_INVOKABLE void selectGroup(const QVariant &key);
  Q_INVOKABLE void setSearchText(const QString &text);
  Q_INVOKABLE void openAdultSection();
  // The filtered channels for the player, and the one at `row`.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const { return PlayerChannels(model_.channels()); }
  Q_INVOKABLE QVariantMap channelAt(int row) const;

  // The merged channel behind a row (for the actions sheet).
  [[nodiscard]] MergedChannelPtr mergedChannelAt(int row) const { return model_.channelAt(row); }

 signals:
  void changed();
  // The adult entry was chosen; the screen runs the section's way in.
  void adultSectionRequested();

 private:
  void update() override;
  [[nodiscard]] const AppLocalizations &localizations() const;

  const AppLocalizations *l_ = nullptr;
  GroupMode mode_ = GroupMode::category;
  QString searchText_;
  bool showAdultLock_ = false;
  bool loaded_ = false;
  std::shared_ptr<const MergedChannelList> channels_;
  std::size_t mergedCount_ = 0;
  bool refreshing_ = false;
  std::optional<ScanProgress> scan_;
  ChannelGridModel model_;
  GroupsModel groups_;
  bool metaWatched_ = false;
};

}  // namespace solvane
