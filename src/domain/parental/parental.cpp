/*
 * Keeps the parental state in memory and in the preference store, and answers whether a channel is
 * locked. Writers take a place in a queue, wait for the one before, write through writeOrRestore()
 * and only then publish the new state. check() stays outside the queue, so it can open the unlock
 * window while a write is pending. askPin() joins the state, the controller's clock and the dialog
 * into one yes or no for guarded actions.
 */
#include "domain/parental/parental.h"

#include "data/channels/channel_merge.h"
#include "domain/channels/channel_filter.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>

#include <array>
#include <utility>
#include <vector>

namespace solvane {
namespace {

// Ignores the PIN and the unlock window; callers add those tests. The key is tried first, and
// without locked groups the channel's groups are not even collected.
bool lockedByKeyOrGroup(const ParentalState &s, const MergedChannel &channel) {
  if (s.lockedChannels.contains(channel.key)) return true;
  if (s.lockedGroups.isEmpty()) return false;
  for (const QString &g : groupsOf(channel)) {
    if (s.lockedGroups.contains(g)) return true;
  }
  return false;
}

using Changes = std::vector<PreferenceChange>;

// Writes `changes` in one go; on failure puts the previous values of the same
// keys back (in memory at once, on disk with the next write) and rethrows.
QCoro::Task<void> writeOrRestore(std::shared_ptr<PreferenceStore> prefs, Changes changes) {
  // The old values must be read before the update, which replaces them in memory.
  Changes previous;
  previous.reserve(changes.size());
  for (const auto &[k, v] : changes) previous.emplace_back(k, prefs->value(k));
  try {
    co_await prefs->update(changes);
  } catch (...) {
    // The restoring write may fail too; the store's file still holds the old values then.
    QFuture<void> restored = prefs->update(previous);
    Q_UNUSED(restored);
    throw;
  }
}

}  // namespace

bool ParentalState::unlockedAt(const QDateTime &now) const { return unlockedUntil && now < *unlockedUntil; }

// Reads the system clock, not the controller's; code that must follow an injected clock passes
// ParentalController::now() to unlockedAt() instead.
bool ParentalState::unlocked() const { return unlockedAt(QDateTime::currentDateTime()); }

bool ParentalState::isMarked(const MergedChannel &channel) const {
  return hasPin && lockedByKeyOrGroup(*this, channel);
}

bool ParentalState::isLockedAt(const MergedChannel &channel, const QDateTime &now) const {
  return hasPin && !unlockedAt(now) && lockedByKeyOrGroup(*this, channel);
}

bool ParentalState::isLocked(const MergedChannel &channel) const {
  return isLockedAt(channel, QDateTime::currentDateTime());
}

QString hashPin(const QString &pin, const QString &salt) {
  // The stored digest depends on this exact text, so a change of order, separator or encoding
  // would make each PIN already set fail.
  const QByteArray text = (salt + QLatin1Char(':') + pin).toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString newPinSalt() {
  // Four 32-bit words give 16 bytes, which base64 with padding turns into 24 characters.
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString pinFieldText(const QString &text) {
  QString out;
  for (const QChar c : text) {
    if (out.size() == kPinLength) break;
    // Compares with the ASCII digits, since QChar::isDigit() would also let digits of other
    // scripts through. "12a3 456" gives "1234": the letter and the space are skipped, and the loop
    // stops at the fourth digit.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  }
  return out;
}

bool newPinAccepted(const QString &first, const QString &second) {
  // Equality with its own filtered text proves that `first` holds digits only; `second` needs no
  // such test because it must be equal.
  return first.size() == kPinLength && first == pinFieldText(first) && first == second;
}

// Each writing operation waits for the one before it to finish.
struct ParentalController::Queue {
  // Starts as a finished future, so the first operation does not wait.
  QFuture<void> tail = QtFuture::makeReadyFuture();
};

namespace {

// Holds the queue's place of one operation; releases it however the operation ends.
class Turn {
 public:
  explicit Turn(QFuture<void> &tail) : promise_(std::make_shared<QPromise<void>>()) {
    promise_->start();
    // Puts this operation's future at the tail and takes the old one to wait for. If A runs and B
    // then C arrive, B waits for A and C waits for B, in the order of the calls.
    previous_ = std::exchange(tail, promise_->future());
  }
  // A copy would finish the shared promise when it is destroyed, letting the next operation in too
  // early.
  Turn(const Turn &) = delete;
  Turn &operator=(const Turn &) = delete;
  ~Turn() { promise_->finish(); }
  QFuture<void> previous() const { return previous_; }

 private:
  std::shared_ptr<QPromise<void>> promise_;
  QFuture<void> previous_;
};

}  // namespace

ParentalController::ParentalController(Clock clock)
    : queue_(std::make_shared<Queue>()), clock_(std::move(clock)) {}

ParentalController::~ParentalController() = default;

QDateTime ParentalController::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

ParentalState ParentalController::build() {
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  ParentalState s;
  // The digest alone decides whether a PIN is set. `unlockedUntil` stays empty, so a newly built
  // state begins with the window closed.
  s.hasPin = readSetting(*prefs, setting::kParentalPinHash).has_value();
  s.lockedGroups = readSetting(*prefs, setting::kLockedGroups);
  s.lockedGroups.removeDuplicates();
  s.lockedChannels = readSetting(*prefs, setting::kLockedChannels);
  s.lockedChannels.removeDuplicates();
  return s;
}

bool ParentalController::check(const QString &pin) {
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  const std::optional<QString> digest = readSetting(*prefs, setting::kParentalPinHash);
  if (!digest) return false;
  const QString salt = readSetting(*prefs, setting::kParentalPinSalt).value_or(QString());
  if (hashPin(pin, salt) != *digest) return false;
  ParentalState next = *state();
  // Counts from this check, so a correct PIN inside an open window moves its end: one at 12:00 and
  // one at 12:05 leave it open until 12:15.
  next.unlockedUntil = now().addSecs(kUnlockWindow.count());
  setState(std::move(next));
  return true;
}

QCoro::Task<void> ParentalController::setPin(QString pin) {
  std::shared_ptr<Queue> queue = queue_;
  // The place is taken before the first wait, and `turn` lives until the coroutine ends, so a
  // failed write also lets the next operation start.
  const Turn turn(queue->tail);
  co_await turn.previous();
  const QString salt = newPinSalt();
  // Salt and digest in one write.
  Changes changes{settingChange(setting::kParentalPinSalt, salt),
                  settingChange(setting::kParentalPinHash, hashPin(pin, salt))};
  co_await writeOrRestore(ref().read(prefsProvider), std::move(changes));
  // Copied after the write, not before it, so whatever was published during the wait is kept.
  ParentalState next = *state();
  next.hasPin = true;
  next.unlockedUntil.reset();
  setState(std::move(next));
}

QCoro::Task<void> ParentalController::removePin() {
  std::shared_ptr<Queue> queue = queue_;
  const Turn turn(queue->tail);
  co_await turn.previous();
  Changes changes{settingChange(setting::kParentalPinHash, std::nullopt),
                  settingChange(setting::kParentalPinSalt, std::nullopt)};
  co_await writeOrRestore(ref().read(prefsProvider), std::move(changes));
  ParentalState next = *state();
  next.hasPin = false;
  next.unlockedUntil.reset();
  setState(std::move(next));
}

QCoro::Task<void> ParentalController::setGroupLocked(QString group, bool locked) {
  return setListed(&ParentalState::lockedGroups, setting::kLockedGroups, std::move(group), locked);
}

QCoro::Task<void> ParentalController::setChannelLocked(QString channelKey, bool locked) {
  return setListed(&ParentalState::lockedChannels, setting::kLockedChannels, std::move(channelKey), locked);
}

// One body serves both lists through the member pointer. `def` is held by reference across the
// waits, so it must outlive the task, as the setting constants do.
QCoro::Task<void> ParentalController::setListed(QStringList ParentalState::*list,
                                                const TypedSettingDef<SettingKind::texts> &def, QString item,
                                                bool listed) {
  std::shared_ptr<Queue> queue = queue_;
  const Turn turn(queue->tail);
  co_await turn.previous();
  // Read after the wait for the turn, so it includes the item added or removed by the operation
  // before. Adding an item already listed changes nothing but still writes.
  ParentalState next = *state();
  QStringList &items = next.*list;
  if (listed && !items.contains(item)) items << item;
  if (!listed) items.removeAll(item);
  Changes changes{settingChange(def, items)};
  co_await writeOrRestore(ref().read(prefsProvider), std::move(changes));
  next.unlockedUntil = state()->unlockedUntil;  // a check may have run meanwhile
  next.hasPin = state()->hasPin;
  setState(std::move(next));
}

const NotifierProvider<ParentalController> parentalProvider("parentalProvider");

namespace {

// The lock holds four rows; the PIN's two show as whether one is set.
SettingHolder parentalHolder(QVariant (*view)(const ParentalState &)) {
  // `set` is left empty, so this holder offers reading and listening only; changes go through the
  // controller, which keeps the queue and the order of write and publish.
  return SettingHolder{.provider = &parentalProvider,
                       .read = [view](ProviderScope &scope) { return view(*scope.read(parentalProvider)); },
                       .set = {},
                       .listen =
                           [](ProviderScope &scope, std::function<void()> f) {
                             return scope.listen(parentalProvider,
                                                 [f = std::move(f)](const auto &, const auto &) { f(); });
                           }};
}

// Gives yes or no for both PIN rows, so neither digest nor salt leaves through the holder.
QVariant hasPinView(const ParentalState &s) { return s.hasPin; }

const SettingHolderRegistration kParentalRows[] = {
    {setting::kLockedGroups, parentalHolder([](const ParentalState &s) { return QVariant(s.lockedGroups); })},
    {setting::kLockedChannels,
     parentalHolder([](const ParentalState &s) { return QVariant(s.lockedChannels); })},
    {setting::kParentalPinHash, parentalHolder(hasPinView)},
    {setting::kParentalPinSalt, parentalHolder(hasPinView)},
};

}  // namespace

QCoro::Task<bool> askPin(PinDialogs &dialogs, ProviderScope &scope) {
  ParentalController &controller = scope.notifier(parentalProvider);
  const std::shared_ptr<const ParentalState> s = controller.state();
  // Uses the controller's clock, the same one that set the end of the window in check().
  if (!s->hasPin || s->unlockedAt(controller.now())) co_return true;
  // Each attempt goes to check(), which opens the window itself when the PIN is right, so nothing
  // is left to publish here. The controller is captured by reference and must outlive the dialog.
  const auto check = [&controller](const QString &pin) { return controller.check(pin); };
  co_return co_await dialogs.enterPin(check);
}

QCoro::Task<std::optional<QString>> askNewPin(PinDialogs &dialogs) { co_return co_await dialogs.newPin(); }

}  // namespace solvane
