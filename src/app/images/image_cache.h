#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>
#include <utility>

namespace solvane {

// Decoded images by key, least recently used first out, bounded by count and
// by bytes. Thread-safe.
class ImageCache {
 public:
  ImageCache(int maxCount, qint64 maxBytes);

  [[nodiscard]] std::optional<QImage> find(const QString &key);
  // An image larger than the byte bound is not kept.
  void insert(const QString &key, const QImage &image);
  void clear();

  [[nodiscard]] int count() const;
  [[nodiscard]] qint64 bytes() const;
  [[nodiscard]] int maxCount() const noexcept { return maxCount_; }
  [[nodiscard]] qint64 maxBytes() const noexcept { return maxBytes_; }

 private:
  using Entry = std::pair<QString, QImage>;
  void evictLocked();

  const int maxCount_;
  const qint64 maxBytes_;
  mutable QMutex mutex_;
  std::list<Entry> entries_;  // most recent first
  QHash<QString, std::list<Entry>::iterator> index_;
  qint64 bytes_ = 0;
};

}  // namespace solvane
