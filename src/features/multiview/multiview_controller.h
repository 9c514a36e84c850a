#pragma once

// The multiview page's controller: the four tiles over real players, the
// channel picker's list filtered by the search text.

#include "domain/channels/player_channels.h"
#include "domain/graph/provider_controller.h"
#include "domain/multiview/multiview_state.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace solvane {

class MultiviewController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int layout READ layout NOTIFY changed)
  Q_PROPERTY(int focused READ focused NOTIFY changed)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY pickerChanged)
  Q_PROPERTY(QVariantList pickerChannels READ pickerChannels NOTIFY pickerChanged)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit MultiviewController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~MultiviewController() override;

  [[nodiscard]] int layout() const { return static_cast<int>(state_.layout()); }
  [[nodiscard]] int focused() const { return state_.focused(); }
  // Per position: hasChannel, name, logo, player (the media player or null).
  [[nodiscard]] QVariantList tiles() const;
  [[nodiscard]] QString search() const { return search_; }
  void setSearch(const QString &text);
  [[nodiscard]] QVariantList pickerChannels() const;

  // `channel` is a channel entry as the lists hand it (its "channel" holds
  // the merged channel).
  Q_INVOKABLE void set(int position, const QVariant &channel);
  Q_INVOKABLE void remove(int position);
  Q_INVOKABLE void setLayout(int layout);
  // Drawn on a narrow screen: the arrangement becomes 2 x 1, no tile changes.
  Q_INVOKABLE void narrow();
  Q_INVOKABLE void focusOn(int position);
  Q_INVOKABLE void pauseAll() { state_.pauseAll(); }
  Q_INVOKABLE void resumeAll() { state_.resumeAll(); }
  Q_INVOKABLE void closeAll() { state_.closeAll(); }
  // The full player's list: the tile's channel alone.
  Q_INVOKABLE solvane::PlayerChannels playerChannels(int position) const;

 signals:
  void changed();
  void pickerChanged();

 protected:
  void update() override;

 private:
  MultiviewState state_;
  MergedChannelList channels_;
  QString search_;
  bool narrow_ = false;
};

}  // namespace solvane
