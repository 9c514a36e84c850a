#pragma once

#include "components/channel_grid_model.h"
#include "domain/graph/provider_controller.h"
#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

namespace solvane {

// The reorder page's list: the favourite channels as stored until the first
// move or removal, then a working copy that the page shows for the rest of
// its life. Every edit is written at once, without waiting: a move stores the
// copy's order, a removal removes the favourite.
// The base is named in full so the QML type information can find it.
class ReorderFavoritesController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::ChannelGridModel *channels READ channels CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ReorderFavoritesController(ProviderScope *scope = ProviderScope::root(),
                                      QObject *parent = nullptr);

  [[nodiscard]] ChannelGridModel *channels() { return &model_; }
  [[nodiscard]] int count() const { return model_.rowCount(); }

  // Moves the channel at `from` so that it ends at `to` (its final position).
  Q_INVOKABLE void move(int from, int to);
  // Drops the channel at `index` from the page and from the favourites.
  Q_INVOKABLE void remove(int index);

 signals:
  void changed();

 private:
  void update() override;
  void show(std::shared_ptr<const MergedChannelList> list);
  [[nodiscard]] MergedChannelList current() const;

  std::optional<std::shared_ptr<const MergedChannelList>> working_;
  ChannelGridModel model_;
};

}  // namespace solvane
