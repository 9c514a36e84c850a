/*
 * Gives the C strings that libmpv matches by exact spelling a single definition each, so a
 * mistyped name fails to compile instead of being refused at run time. The arrays pass straight to
 * the C API as const char pointers and convert to QByteArray for the player's command helper.
 * Inline constexpr lets several source files include them without duplicate definitions.
 */
#pragma once

// Every libmpv option, property, command and event word the program uses.

namespace solvane::mpvname {

// Options fixed at creation.
inline constexpr char kTitle[] = "title";
inline constexpr char kDemuxerMaxBytes[] = "demuxer-max-bytes";
inline constexpr char kDemuxerMaxBackBytes[] = "demuxer-max-back-bytes";
// A key/value list: the player writes it as a node map at creation and later extends it through
// change-list.
inline constexpr char kDemuxerLavfOptions[] = "demuxer-lavf-o";
inline constexpr char kProtocolAllowListKey[] = "protocol_whitelist";
inline constexpr char kYtdl[] = "ytdl";
inline constexpr char kLoadScripts[] = "load-scripts";
inline constexpr char kInputDefaultBindings[] = "input-default-bindings";
inline constexpr char kInputVoKeyboard[] = "input-vo-keyboard";
inline constexpr char kOsc[] = "osc";
inline constexpr char kVo[] = "vo";
inline constexpr char kAo[] = "ao";
inline constexpr char kAudioFallbackToNull[] = "audio-fallback-to-null";
inline constexpr char kHwdec[] = "hwdec";
inline constexpr char kGpuHwdecInterop[] = "gpu-hwdec-interop";
inline constexpr char kIdle[] = "idle";
inline constexpr char kKeepOpen[] = "keep-open";
inline constexpr char kSubColor[] = "sub-color";
inline constexpr char kSubBackColor[] = "sub-back-color";
inline constexpr char kSubFontSize[] = "sub-font-size";
inline constexpr char kSubMarginX[] = "sub-margin-x";
inline constexpr char kSubMarginY[] = "sub-margin-y";
inline constexpr char kSubAlignX[] = "sub-align-x";

// Properties written by the channel player.
inline constexpr char kUserAgent[] = "user-agent";
inline constexpr char kNetworkTimeout[] = "network-timeout";
inline constexpr char kCache[] = "cache";
inline constexpr char kDemuxerSeekableCache[] = "demuxer-seekable-cache";
inline constexpr char kForceSeekable[] = "force-seekable";
inline constexpr char kHlsBitrate[] = "hls-bitrate";
// A string list whose text form splits at commas, so the player writes it as a node array.
inline constexpr char kHttpHeaderFields[] = "http-header-fields";

// Observed and written properties.
inline constexpr char kPause[] = "pause";
inline constexpr char kTimePos[] = "time-pos";
inline constexpr char kDemuxerCacheTime[] = "demuxer-cache-time";
inline constexpr char kPausedForCache[] = "paused-for-cache";
// The slash reaches one field of a structured property, so width and height are observed
// separately.
inline constexpr char kVideoWidth[] = "video-params/w";
inline constexpr char kVideoHeight[] = "video-params/h";
inline constexpr char kAudioSampleRate[] = "audio-params/samplerate";
inline constexpr char kAudioChannelCount[] = "audio-params/channel-count";
inline constexpr char kTrackList[] = "track-list";
// This and the next two take a track id, "auto" or "no".
inline constexpr char kVid[] = "vid";
inline constexpr char kAid[] = "aid";
inline constexpr char kSid[] = "sid";
inline constexpr char kVolume[] = "volume";
inline constexpr char kMute[] = "mute";
inline constexpr char kDuration[] = "duration";
inline constexpr char kContainerFps[] = "container-fps";
// True when only the cache makes the stream seekable: a live stream.
inline constexpr char kPartiallySeekable[] = "partially-seekable";

// Commands.
inline constexpr char kLoadfile[] = "loadfile";
// The loadfile mode that drops the current stream in favour of the new one.
inline constexpr char kReplace[] = "replace";
inline constexpr char kStop[] = "stop";
inline constexpr char kSeek[] = "seek";
inline constexpr char kAbsolute[] = "absolute";
inline constexpr char kCycle[] = "cycle";
// Takes a list option's name, an operation such as kAdd, and the value.
inline constexpr char kChangeList[] = "change-list";
inline constexpr char kAdd[] = "add";

// Log level of the messages that count as errors.
inline constexpr char kLogLevelError[] = "error";

}  // namespace solvane::mpvname
