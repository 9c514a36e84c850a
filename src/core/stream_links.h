#pragma once

// Rules for the stream links that playlists, backups and pastes bring in:
// which of them the program opens, and how one is written to the log.

#include <QString>
#include <QStringView>

namespace solvane {

// True for a network stream: the scheme is http, https, udp or rtp (any
// letter case), a host follows "://" (udp and rtp may name only a local
// port: "udp://@:1234"), and no control character occurs. tcp and tls stay
// lower layers of these, never links of their own.
// Local files, bare paths and the media engine's own protocols (edl://,
// av://, lavf://, memory://, ...) are refused.
[[nodiscard]] bool isAllowedStreamUrl(QStringView url);

// "http, https, udp or rtp", for messages that name the rule.
inline constexpr char kAllowedStreamSchemesText[] = "http, https, udp or rtp";

// The link as the log may hold it: the user part of the address, every query
// and fragment value (a part without "=" as a whole) and the account segments of the
// /live/USER/PASSWORD/... form (also /movie/, /series/, /timeshift/, and
// /USER/PASSWORD/<number> without a prefix) become "***". Everything else is
// kept as written. "http://u:p@h/live/a/b/1.ts?token=x" ->
// "http://***@h/live/***/***/1.ts?token=***".
[[nodiscard]] QString redactUrl(QStringView url);

// The text with every "scheme://..." run in it passed through redactUrl; a
// run ends at a blank, a quote or an angle bracket.
[[nodiscard]] QString redactLinks(QStringView text);

}  // namespace solvane
