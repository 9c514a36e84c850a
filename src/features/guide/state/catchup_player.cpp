/*
 * Finds a channel's catch-up link for a programme, builds its address and hands that, with a title
 * and request headers, to a replaceable opener.
 */
#include "features/guide/state/catchup_player.h"

#include "data/epg/catchup.h"

namespace solvane {

namespace {
CatchupOpener &opener() {
  static CatchupOpener o;
  return o;
}
}  // namespace

// Returns the opener that was in place, so a caller can put it back later.
CatchupOpener setCatchupOpener(CatchupOpener o) { return std::exchange(opener(), std::move(o)); }

bool playCatchup(const MergedChannel &channel, const EpgProgram &programme) {
  const std::optional<Channel> link = catchupLinkFor(channel, programme.start);
  if (!link) return false;
  const std::optional<QString> url = buildCatchupUrl(*link, programme.start, programme.stop);
  if (!url) return false;
  // With no opener set, nothing opens and the result is still true.
  if (opener()) opener()({*url, channel.name + QStringLiteral(" · ") + programme.title, httpHeaders(*link)});
  return true;
}

}  // namespace solvane
