#pragma once

// Unpacking of a downloaded model archive (bzip2-compressed tar). The archive
// is streamed entry by entry and each entry is checked before a byte of it is
// written: only regular files with the model's expected names are kept, and
// an archive with a link, an absolute path, a ".." step, too many entries or
// too many bytes is refused whole. Kept files are written under temporary
// names in the scratch folder and renamed into the model's folder only once
// the whole archive has been read.

#include "core/error.h"

#include <QString>

#include <cstdint>

namespace solvane {

class ModelUnpackError : public Error {
 public:
  using Error::Error;
  void raise() const override { throw *this; }
  [[nodiscard]] ModelUnpackError *clone() const override { return new ModelUnpackError(*this); }
};

struct UnpackLimits {
  std::int64_t maxTotalBytes = std::int64_t{2} << 30;  // uncompressed, every entry counted
  int maxEntries = 10'000;
};

// Blocking; run it on a worker. Uses folder/"unpack-"+name as scratch
// (replaced when left over) and removes it and `archive` when done. Throws
// ModelUnpackError.
void unpackSpeechModel(const QString &archive, const QString &folder, const QString &name,
                       UnpackLimits limits = {});

}  // namespace solvane
