/*
 * Turns a past programme into a replay address and hands it to the scope's CatchupPlayer.
 * playCatchup stops with false at the first step that fails: no link that can replay, no address,
 * or a scheme that is not allowed. Nothing is opened before the last check has passed.
 */
#include "domain/guide/catchup_player.h"

#include "core/app_log.h"
#include "core/stream_links.h"
#include "data/epg/catchup.h"

namespace solvane {

const Provider<std::shared_ptr<CatchupPlayer>> catchupPlayerProvider("catchupPlayerProvider", [](Ref &) {
  return std::make_shared<CatchupPlayer>();
});

bool playCatchup(ProviderScope &scope, const MergedChannel &channel, const EpgProgram &programme) {
  const std::optional<Channel> link = catchupLinkFor(channel, programme.start);
  if (!link) return false;
  const std::optional<QString> url = buildCatchupUrl(*link, programme.start, programme.stop);
  if (!url) return false;
  // The file player also opens local files; a playlist's template must not reach them.
  if (!isAllowedStreamUrl(*url)) {
    // The address is logged only through redactUrl.
    AppLog::write(QStringLiteral("catch-up: refused a link that is not %1: %2")
                      .arg(QLatin1String(kAllowedStreamSchemesText), redactUrl(*url)));
    return false;
  }
  // The headers come from the link that gave the address, as a merged channel can hold several
  // links.
  scope.read(catchupPlayerProvider)
      ->open({*url, channel.name + QStringLiteral(" · ") + programme.title, httpHeaders(*link)});
  return true;
}

}  // namespace solvane
