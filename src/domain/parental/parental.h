#pragma once

// The parental lock: a four-digit PIN, kept only as a salted SHA-256 digest,
// guards locked channels and groups, the adult section, turning off the
// adult filter and changing the PIN. A correct PIN opens every guard for
// ten minutes of the running process (the unlock window). Without a PIN
// nothing is locked. The PIN is never logged, stored or shown in clear.
//
// Settings (setting_table.h): ParentalPinHash (64 lower-case hex digits;
// present = a PIN is set), ParentalPinSalt (24 symbols of URL-safe base64),
// LockedGroups and LockedChannels (lists in insertion order). Salt and digest
// are always written (and removed) together in one write of the store, so no
// failure can leave a salt that does not belong to its digest.
//
// User-interface thread only.

#include "domain/providers/provider.h"
#include "domain/settings/setting_table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace solvane {

struct MergedChannel;

inline constexpr std::chrono::seconds kUnlockWindow{600};
inline constexpr int kPinLength = 4;

struct ParentalState {
  bool hasPin = false;
  QStringList lockedGroups;                // insertion order, each name once
  QStringList lockedChannels;              // merge keys, insertion order, each once
  std::optional<QDateTime> unlockedUntil;  // memory only

  // Now strictly before `unlockedUntil`.
  [[nodiscard]] bool unlocked() const;
  [[nodiscard]] bool unlockedAt(const QDateTime &now) const;
  // The lock badge: a PIN is set and the key or one of the channel's groups
  // (groupsOf; "" for a channel without groups) is locked. Exact texts.
  [[nodiscard]] bool isMarked(const MergedChannel &channel) const;
  // Before a channel plays: marked and the unlock window is closed.
  [[nodiscard]] bool isLocked(const MergedChannel &channel) const;
  [[nodiscard]] bool isLockedAt(const MergedChannel &channel, const QDateTime &now) const;
};

// SHA-256 of UTF-8 "<salt>:<pin>", as 64 lower-case hexadecimal digits.
[[nodiscard]] QString hashPin(const QString &pin, const QString &salt);
// 16 bytes from the system's secure random source, URL-safe base64 with padding.
[[nodiscard]] QString newPinSalt();
// The PIN field's filter: the digits of `text`, at most kPinLength of them.
[[nodiscard]] QString pinFieldText(const QString &text);
// The new-PIN dialog's Save: exactly kPinLength digits, both fields equal.
[[nodiscard]] bool newPinAccepted(const QString &first, const QString &second);

// The notifier of parentalProvider. Writing operations run one after the
// other, each starting from the state the previous one left, and publish
// only after their write succeeded; a failed write fails the task, leaves
// the state as it was and puts the store's previous values back.
class ParentalController : public Notifier<ParentalState> {
 public:
  using Clock = std::function<QDateTime()>;
  // `clock` gives the local time (QDateTime::currentDateTime when empty).
  explicit ParentalController(Clock clock = {});
  ~ParentalController() override;

  // Tests the PIN against the stored digest (read from the store); a correct
  // one opens a fresh unlock window. Never waits.
  bool check(const QString &pin);
  // Stores a new salt and digest; closes the unlock window.
  QCoro::Task<void> setPin(QString pin);
  // Forgets the PIN; the locked lists stay stored.
  QCoro::Task<void> removePin();
  QCoro::Task<void> setGroupLocked(QString group, bool locked);
  QCoro::Task<void> setChannelLocked(QString channelKey, bool locked);

  [[nodiscard]] QDateTime now() const;

 protected:
  ParentalState build() override;

 private:
  struct Queue;
  // Adds `item` to or removes it from one of the locked lists, stored as `def`.
  QCoro::Task<void> setListed(QStringList ParentalState::*list,
                              const TypedSettingDef<SettingKind::texts> &def, QString item, bool listed);

  std::shared_ptr<Queue> queue_;
  Clock clock_;
};

extern const NotifierProvider<ParentalController> parentalProvider;

// What shows the two PIN dialogs: the application's overlay, or a fake in
// tests. Each yields when its dialog has closed.
class PinDialogs {
 public:
  virtual ~PinDialogs() = default;
  // The "Enter PIN" dialog; `submit` tests one attempt and closes the
  // dialog when it answers true. Yields true after a correct PIN, false
  // when cancelled or dismissed.
  virtual QCoro::Task<bool> enterPin(std::function<bool(const QString &pin)> submit) = 0;
  // The "Set PIN" dialog: the accepted new PIN, or none when cancelled.
  virtual QCoro::Task<std::optional<QString>> newPin() = 0;
};

// True when the guarded action may go on: at once without a PIN or inside
// the unlock window (which is not extended), else after a correct PIN in
// the dialog.
QCoro::Task<bool> askPin(PinDialogs &dialogs, ProviderScope &scope);
// The new PIN chosen in the dialog, or none. Stores nothing: pass it to setPin.
QCoro::Task<std::optional<QString>> askNewPin(PinDialogs &dialogs);

}  // namespace solvane
