/*
 * Keeps images in a list ordered by last use, with a hash of list iterators beside it for lookup
 * by key. A hit moves its entry to the front and eviction takes from the back; list, hash and byte
 * total change together under one mutex.
 */
#include "app/images/image_cache.h"

namespace solvane {

ImageCache::ImageCache(int maxCount, qint64 maxBytes) : maxCount_(maxCount), maxBytes_(maxBytes) {}

std::optional<QImage> ImageCache::find(const QString &key) {
  QMutexLocker lock(&mutex_);
  const auto it = index_.constFind(key);
  if (it == index_.constEnd()) return std::nullopt;
  // Splicing relinks the node without copying it, so the iterator stored in the hash stays valid.
  entries_.splice(entries_.begin(), entries_, *it);
  return (*it)->second;
}

void ImageCache::insert(const QString &key, const QImage &image) {
  const qint64 size = image.sizeInBytes();
  QMutexLocker lock(&mutex_);
  // The old entry goes before the size check, so an oversized replacement leaves the key empty
  // instead of stale.
  if (const auto it = index_.constFind(key); it != index_.constEnd()) {
    bytes_ -= (*it)->second.sizeInBytes();
    entries_.erase(*it);
    index_.erase(it);
  }
  if (size > maxBytes_ || maxCount_ <= 0) return;
  entries_.emplace_front(key, image);
  index_.insert(key, entries_.begin());
  bytes_ += size;
  evictLocked();
}

void ImageCache::evictLocked() {
  while (!entries_.empty() && (entries_.size() > static_cast<size_t>(maxCount_) || bytes_ > maxBytes_)) {
    bytes_ -= entries_.back().second.sizeInBytes();
    index_.remove(entries_.back().first);
    entries_.pop_back();
  }
}

void ImageCache::clear() {
  QMutexLocker lock(&mutex_);
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

int ImageCache::count() const {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(entries_.size());
}

qint64 ImageCache::bytes() const {
  QMutexLocker lock(&mutex_);
  return bytes_;
}

}  // namespace solvane
