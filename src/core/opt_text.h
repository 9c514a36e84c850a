#pragma once

// An optional text in one pointer. Row lists hold a dozen of these per row,
// most of them absent or repeated from row to row: an absent text costs 8
// bytes (std::optional<QString> costs 32), and copies share one immutable
// block. Reads as std::optional<QString> does, and converts to and from it.

#include <QString>
#include <QStringView>

#include <atomic>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace solvane {

class OptText {
 public:
  OptText() noexcept = default;
  OptText(std::nullopt_t) noexcept {}                                 // NOLINT(google-explicit-constructor)
  OptText(const QString &text) : block_(new Block{1, text}) {}        // NOLINT(google-explicit-constructor)
  OptText(QString &&text) : block_(new Block{1, std::move(text)}) {}  // NOLINT(google-explicit-constructor)
  OptText(const std::optional<QString> &text)                         // NOLINT(google-explicit-constructor)
      : block_(text ? new Block{1, *text} : nullptr) {}
  OptText(std::optional<QString> &&text)  // NOLINT(google-explicit-constructor)
      : block_(text ? new Block{1, std::move(*text)} : nullptr) {}
  // Literals and views: OptText("x"), OptText(u"x"_s).
  template <class U>
    requires(std::constructible_from<QString, U &&> && !std::same_as<std::remove_cvref_t<U>, QString> &&
             !std::same_as<std::remove_cvref_t<U>, OptText> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<QString>> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  OptText(U &&text)  // NOLINT(google-explicit-constructor)
      : OptText(QString(std::forward<U>(text))) {}

  OptText(const OptText &o) noexcept : block_(o.block_) { retain(); }
  OptText(OptText &&o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  OptText &operator=(const OptText &o) noexcept {
    OptText copy(o);
    swap(copy);
    return *this;
  }
  OptText &operator=(OptText &&o) noexcept {
    OptText moved(std::move(o));
    swap(moved);
    return *this;
  }
  ~OptText() { release(); }

  void swap(OptText &o) noexcept { std::swap(block_, o.block_); }

  [[nodiscard]] bool has_value() const noexcept { return block_ != nullptr; }
  explicit operator bool() const noexcept { return block_ != nullptr; }

  // Reading an absent text is undefined, as with std::optional. The text is
  // shared and never written through: assign a new value instead.
  const QString &operator*() const noexcept { return block_->text; }
  const QString *operator->() const noexcept { return &block_->text; }

  [[nodiscard]] const QString &value() const {
    if (!block_) throw std::bad_optional_access();
    return block_->text;
  }
  template <class U>
  [[nodiscard]] QString value_or(U &&fallback) const {
    return block_ ? block_->text : QString(std::forward<U>(fallback));
  }
  void reset() noexcept {
    release();
    block_ = nullptr;
  }
  template <class... A>
  QString &emplace(A &&...args) {
    *this = OptText(QString(std::forward<A>(args)...));
    return block_->text;
  }

  [[nodiscard]] std::optional<QStringView> view() const {
    return block_ ? std::optional<QStringView>(block_->text) : std::nullopt;
  }

  operator std::optional<QString>() const {  // NOLINT(google-explicit-constructor)
    return block_ ? std::optional<QString>(block_->text) : std::nullopt;
  }

  // Both present with one block.
  [[nodiscard]] bool sharesWith(const OptText &o) const noexcept { return block_ && block_ == o.block_; }

  friend bool operator==(const OptText &a, const OptText &b) {
    if (a.block_ == b.block_) return true;
    if (!a.block_ || !b.block_) return false;
    return a.block_->text == b.block_->text;
  }
  // Absent first, then by text.
  friend bool operator<(const OptText &a, const OptText &b) {
    if (!a.block_ || !b.block_) return !a.block_ && b.block_;
    return a.block_->text < b.block_->text;
  }
  friend bool operator==(const OptText &a, std::nullopt_t) noexcept { return !a.block_; }
  friend bool operator==(const OptText &a, const QString &b) { return a.block_ && a.block_->text == b; }
  friend bool operator==(const OptText &a, const std::optional<QString> &b) {
    if (!a.block_ || !b) return !a.block_ && !b;
    return a.block_->text == *b;
  }
  template <class U>
    requires(std::constructible_from<QString, const U &> && !std::same_as<U, QString> &&
             !std::same_as<U, OptText> && !std::same_as<U, std::optional<QString>> &&
             !std::same_as<U, std::nullopt_t>)
  friend bool operator==(const OptText &a, const U &b) { return a.block_ && a.block_->text == b; }

 private:
  struct Block {
    std::atomic<int> refs;
    QString text;
  };
  void retain() const noexcept {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }
  Block *block_ = nullptr;
};

}  // namespace solvane
