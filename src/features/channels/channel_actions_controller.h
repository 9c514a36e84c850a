#pragma once

#include "data/channels/channel_merge.h"
#include "domain/graph/provider_controller.h"
#include "domain/parental/parental.h"
#include "domain/providers/provider.h"
#include "features/channels/channels_screen_controller.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QVariantMap>

namespace solvane {

// The state and actions of the actions sheet of one merged channel. The
// actions reach the providers of the program, never the sheet, so what they
// start runs to its end after the sheet has closed. When the favourites or
// the parental settings cannot be read, the sheet is failed (the base's
// state) and its rows show neither as set.
// The base is named in full so the QML type information can find it.
class ChannelActionsController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name NOTIFY channelChanged)
  Q_PROPERTY(QString logo READ logo NOTIFY channelChanged)
  Q_PROPERTY(QVariantMap channel READ channel NOTIFY channelChanged)
  Q_PROPERTY(bool favorite READ favorite NOTIFY stateChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY stateChanged)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ChannelActionsController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  Q_INVOKABLE void setChannel(ChannelsScreenController *screen, int row);
  // A channel map that carries the merged channel under "channel".
  Q_INVOKABLE void setChannelValue(const QVariantMap &channel);
  void setMergedChannel(MergedChannelPtr channel);

  [[nodiscard]] QString name() const { return channel_ ? channel_->name : QString(); }
  [[nodiscard]] QString logo() const { return channel_ ? channel_->logo.value_or(QString()) : QString(); }
  [[nodiscard]] QVariantMap channel() const;
  [[nodiscard]] bool favorite() const;
  // The channel's own key is in the locked list.
  [[nodiscard]] bool locked() const;

  // Replaces the PIN dialogs of the unlock (tests); null restores the
  // window's own dialogs.
  static void installPinDialogs(std::shared_ptr<PinDialogs> dialogs);

  // Starts the favourite change without waiting for it.
  Q_INVOKABLE void toggleFavorite();
  // Without a PIN: the message to show. Otherwise starts the lock or the
  // unlock (which may ask for the PIN) and gives "".
  // `context` is an item of the window that outlives the sheet.
  Q_INVOKABLE QString lockAction(QQuickItem *context);

 signals:
  void channelChanged();
  void stateChanged();

 private:
  void update() override;

  MergedChannelPtr channel_;
  std::shared_ptr<const QSet<QString>> favoriteKeys_;
  std::shared_ptr<const ParentalState> parental_;
};

}  // namespace solvane
