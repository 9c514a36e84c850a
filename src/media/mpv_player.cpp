/*
 * Drives libmpv from one object: calls go out as properties and commands, and results come back as
 * events. An open passes the address check, sets the headers and pause state, and only then sends
 * loadfile; it is parked first if a video output is expected but not ready. The wake-up callback
 * queues a drain, which feeds each event to one handler that updates the cached state and emits a
 * signal when a value differs. A count of loads not yet started tells events of a replaced stream
 * from those of the current one. Handles end on background threads, which are joined later.
 */
#include "media/mpv_player.h"

#include "core/app_log.h"
#include "core/stream_links.h"
#include "media/mpv_api.h"
#include "media/mpv_names.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <list>
#include <thread>
#include <utility>
#include <vector>

namespace solvane {

namespace {

namespace n = mpvname;

// mpv's audio output layer logs as "ao" and "ao/<driver>".
bool isAudioOutputLog(const char *prefix) {
  // Comparing three characters keeps the slash in the test: "ao/pulse" matches, a prefix that
  // merely begins with "ao" does not.
  return std::strcmp(prefix, "ao") == 0 || std::strncmp(prefix, "ao/", 3) == 0;
}

// Destroys each handle on a thread of its own, so one that is slow to go
// (a stalled read) holds up no other. Threads that have finished are joined
// at the next teardown, so a long session leaves none behind; the rest are
// joined when the process ends.
class Reaper {
 public:
  // The list is taken out under the lock and joined outside it. Joining waits for each handle
  // still being destroyed, so process exit can take as long as the slowest one.
  ~Reaper() {
    std::list<Job> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
    }
    for (auto &j : jobs) j.thread.join();
  }
  void destroy(mpv_handle *handle) {
    std::lock_guard lock(mutex_);
    // A set flag means the destroy call has returned, so this join waits only for the thread's
    // last instructions and never for a stalled handle.
    std::erase_if(jobs_, [](Job &j) {
      if (!j.done->load()) return false;
      j.thread.join();
      return true;
    });
    // The thread and its Job share ownership of the flag, so it stays valid whichever of them goes
    // first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back({std::thread([handle, done] {
                       mpvApi().terminate_destroy(handle);
                       done->store(true);
                     }),
                     done});
  }

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Job> jobs_;
};

// Built on the first teardown and destroyed at process exit, which is when the remaining threads
// are joined.
Reaper &reaper() {
  static Reaper r;
  return r;
}

// Each value goes out as the reply id of observe_property and comes back in reply_userdata, where
// handle() switches on it. Zero is left to the async calls, which pass it as their id.
enum Observed : std::uint64_t {
  kObsPause = 1,
  kObsTimePos,
  kObsCacheTime,
  kObsPausedForCache,
  kObsVideoWidth,
  kObsVideoHeight,
  kObsSampleRate,
  kObsChannelCount,
  kObsTrackList,
  kObsVid,
  kObsAid,
  kObsSid,
  kObsDuration,
  kObsPartiallySeekable,
  kObsContainerFps,
};

// Copies a node tree into Qt values by recursion, so the result outlives the event memory it was
// read from. A format without a case, including "none", becomes an invalid QVariant.
QVariant toVariant(const mpv_node &node) {
  switch (node.format) {
    case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG: return node.u.flag != 0;
    case MPV_FORMAT_INT64: return QVariant::fromValue<qlonglong>(node.u.int64);
    case MPV_FORMAT_DOUBLE: return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
      QVariantList list;
      for (int i = 0; i < node.u.list->num; ++i) list.append(toVariant(node.u.list->values[i]));
      return list;
    }
    case MPV_FORMAT_NODE_MAP: {
      QVariantMap map;
      for (int i = 0; i < node.u.list->num; ++i) {
        map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
      }
      return map;
    }
    default: return {};
  }
}

// A file:// address of a regular file on this machine, without query or
// fragment. A host would make it a network share (a UNC path on Windows).
bool isLocalFileUrl(const QString &url) {
  if (!url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return false;
  const QUrl u(url);
  if (!u.isValid() || !u.isLocalFile() || !u.host().isEmpty() || u.hasQuery() || u.hasFragment())
    return false;
  return QFileInfo(u.toLocalFile()).isFile();
}

// For a string property the event data points to a char pointer, hence the double dereference. An
// unavailable property reads as "no", the id of the pseudo-track that means nothing is selected.
QString selectedText(const mpv_event_property &p) {
  if (p.format == MPV_FORMAT_STRING) return QString::fromUtf8(*static_cast<char **>(p.data));
  return QStringLiteral("no");
}

}  // namespace

// Sorts mpv's track maps into three lists. One video track and two audio tracks give video {auto,
// no, 1}, audio {auto, no, 1, 2} and subtitle {auto, no}. Numeric ids become text, the form
// setTrack() takes; a missing key gives an empty string or 0, and a track of another type is left
// out.
TrackLists trackListsFromNode(const QVariant &trackList) {
  TrackLists lists;
  const MediaTrack autoTrack{QStringLiteral("auto"), {}, {}, {}};
  const MediaTrack noTrack{QStringLiteral("no"), {}, {}, {}};
  for (auto *l : {&lists.video, &lists.audio, &lists.subtitle}) *l = {autoTrack, noTrack};
  for (const auto &entry : trackList.toList()) {
    const auto m = entry.toMap();
    const QString type = m.value(QStringLiteral("type")).toString();
    MediaTrack t{m.value(QStringLiteral("id")).toString(),
                 m.value(QStringLiteral("title")).toString(),
                 m.value(QStringLiteral("lang")).toString(),
                 m.value(QStringLiteral("codec")).toString(),
                 m.value(QStringLiteral("demux-h")).toLongLong(),
                 m.value(QStringLiteral("demux-bitrate")).toLongLong()};
    if (type == QLatin1String("video"))
      lists.video.append(t);
    else if (type == QLatin1String("audio"))
      lists.audio.append(t);
    else if (type == QLatin1String("sub"))
      lists.subtitle.append(t);
  }
  return lists;
}

// libmpv requires the render context to be freed before its handle is terminated, so these steps
// must keep their order.
MpvCore::~MpvCore() {
  // The renderer frees the context with its OpenGL context current; this is
  // the fallback for a renderer that never ran its teardown.
  if (render_) mpvApi().render_context_free(render_);
  render_ = nullptr;
  if (handle_) reaper().destroy(handle_);
}

bool MpvCore::createRenderContext(ProcAddress procAddress, void *procContext, void (*update)(void *),
                                  void *updateContext) {
  // A repeated call succeeds without change: the first update callback and its context stay in
  // place.
  if (render_) return true;
  mpv_opengl_init_params gl{procAddress, procContext};
  char api[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpvApi().render_context_create(&render_, handle_, params) < 0) {
    render_ = nullptr;
    return false;
  }
  mpvApi().render_context_set_update_callback(render_, update, updateContext);
  // Set last, because the player reads this flag from its own thread and starts loading once it is
  // true; the context and its callback must exist by then.
  renderReady_ = true;
  return true;
}

void MpvCore::freeRenderContext() {
  if (!render_) return;
  // Detached before the free, so that updateContext gets no more calls while the context is going
  // away.
  mpvApi().render_context_set_update_callback(render_, nullptr, nullptr);
  mpvApi().render_context_free(render_);
  render_ = nullptr;
  renderReady_ = false;
}

// If create or initialize fails, core_ stays null: valid() returns false and the playback calls do
// nothing. Options go in before initialize, observers after it.
MpvPlayer::MpvPlayer(PlayerOptions options, QObject *parent)
    : MediaPlayer(parent), localFiles_(options.localFiles) {
  // libmpv refuses to start under a locale whose decimal point is not ".".
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *h = mpvApi().create();
  if (!h) {
    qWarning() << "mpv_create failed";
    return;
  }
  // A refused option is logged and start-up carries on with mpv's own value for it.
  const auto opt = [h](const char *name, const QString &value) {
    if (mpvApi().set_option_string(h, name, value.toUtf8().constData()) < 0) {
      qWarning() << "mpv option refused:" << name << value;
    }
  };
  opt(n::kTitle, options.title);
  opt(n::kDemuxerMaxBytes, QString::number(options.bufferBytes));
  // A failed open would otherwise run an external downloader on the address.
  opt(n::kYtdl, QStringLiteral("no"));
  // Scripts, mpv's key bindings and its on-screen controller stay off, so playback is driven
  // through the API rather than by mpv's own interface.
  opt(n::kLoadScripts, QStringLiteral("no"));
  opt(n::kInputDefaultBindings, QStringLiteral("no"));
  opt(n::kInputVoKeyboard, QStringLiteral("no"));
  opt(n::kOsc, QStringLiteral("no"));
  // Keeps the core alive with no file loaded, so one handle serves the time before the first open
  // and the gaps between streams.
  opt(n::kIdle, QStringLiteral("yes"));
  opt(n::kVo, options.videoOutput);
  opt(n::kAo, options.audioOutput);
  // No sound device plays on silently instead of ending the stream with an
  // error once it is over.
  opt(n::kAudioFallbackToNull, QStringLiteral("yes"));
  opt(n::kHwdec, QStringLiteral("no"));
  // The OpenGL renderer otherwise probes every hardware-decoding interop when
  // its context is made; the CUDA one prints "Cannot load libcuda.so.1" to
  // stdout on a machine without NVIDIA's driver. Decoding is in software.
  opt(n::kGpuHwdecInterop, QStringLiteral("no"));
  // The stream's own subtitles: white on a translucent box, clear of the edges.
  opt(n::kSubColor, QStringLiteral("#FFFFFFFF"));
  // The first pair is alpha: 0x99 is 153 of 255, a black box about 60 % opaque.
  opt(n::kSubBackColor, QStringLiteral("#99000000"));
  opt(n::kSubFontSize, QStringLiteral("32"));
  opt(n::kSubMarginX, QStringLiteral("16"));
  opt(n::kSubMarginY, QStringLiteral("24"));
  opt(n::kSubAlignX, QStringLiteral("center"));

  // The allow-list holds commas, so it goes in as a map rather than as text.
  QByteArray allow(kProtocolAllowList);
  // The nodes only hold pointers to the locals around them, so allow, key, keys and list must all
  // live until set_option returns.
  mpv_node value;
  value.format = MPV_FORMAT_STRING;
  value.u.string = allow.data();
  // mpv_node_list wants non-const key pointers, so the key is a local array rather than a
  // constant.
  char key[] = "protocol_whitelist";
  char *keys[] = {key};
  mpv_node_list list{1, &value, keys};
  mpv_node map;
  map.format = MPV_FORMAT_NODE_MAP;
  map.u.list = &list;
  if (mpvApi().set_option(h, n::kDemuxerLavfOptions, MPV_FORMAT_NODE, &map) < 0) {
    qWarning() << "mpv refused the protocol allow-list";
  }

  // Requested before initialize, so errors during start-up are delivered too.
  mpvApi().request_log_messages(h, n::kLogLevelError);
  if (mpvApi().initialize(h) < 0) {
    qWarning() << "mpv_initialize failed";
    // Nothing else shares the handle yet, so it is destroyed right here and not through the
    // reaper.
    mpvApi().terminate_destroy(h);
    return;
  }
  core_ = std::make_shared<MpvCore>(h);

  // The format asked for here fixes the type handle() casts the data to: int for a flag, int64_t,
  // double, char pointer or node. Change both places together.
  mpvApi().observe_property(h, kObsPause, n::kPause, MPV_FORMAT_FLAG);
  mpvApi().observe_property(h, kObsTimePos, n::kTimePos, MPV_FORMAT_DOUBLE);
  mpvApi().observe_property(h, kObsCacheTime, n::kDemuxerCacheTime, MPV_FORMAT_DOUBLE);
  mpvApi().observe_property(h, kObsPausedForCache, n::kPausedForCache, MPV_FORMAT_FLAG);
  mpvApi().observe_property(h, kObsVideoWidth, n::kVideoWidth, MPV_FORMAT_INT64);
  mpvApi().observe_property(h, kObsVideoHeight, n::kVideoHeight, MPV_FORMAT_INT64);
  mpvApi().observe_property(h, kObsSampleRate, n::kAudioSampleRate, MPV_FORMAT_INT64);
  mpvApi().observe_property(h, kObsChannelCount, n::kAudioChannelCount, MPV_FORMAT_INT64);
  mpvApi().observe_property(h, kObsTrackList, n::kTrackList, MPV_FORMAT_NODE);
  mpvApi().observe_property(h, kObsVid, n::kVid, MPV_FORMAT_STRING);
  mpvApi().observe_property(h, kObsAid, n::kAid, MPV_FORMAT_STRING);
  mpvApi().observe_property(h, kObsSid, n::kSid, MPV_FORMAT_STRING);
  mpvApi().observe_property(h, kObsDuration, n::kDuration, MPV_FORMAT_DOUBLE);
  mpvApi().observe_property(h, kObsPartiallySeekable, n::kPartiallySeekable, MPV_FORMAT_FLAG);
  mpvApi().observe_property(h, kObsContainerFps, n::kContainerFps, MPV_FORMAT_DOUBLE);
  // Gives each kind its "auto" and "no" entries before any stream is open.
  tracks_ = trackListsFromNode({});
  // Installed last, since an mpv thread may call it at once and the drain relies on core_ and
  // tracks_.
  mpvApi().set_wakeup_callback(h, &MpvPlayer::wakeup, this);
}

MpvPlayer::~MpvPlayer() {
  if (!core_) return;
  // After this returns no wake-up is running or will run; a drain already
  // queued for this object is discarded with it.
  mpvApi().set_wakeup_callback(core_->handle(), nullptr, nullptr);
  // Drops only the player's share. If the renderer still holds the core, the handle lives until
  // the renderer lets go.
  core_.reset();
}

// Runs on an mpv thread, where libmpv forbids calling its API, so it only posts. Five wake-ups
// before the drain runs queue a single drain, because only the first finds the flag clear.
void MpvPlayer::wakeup(void *self) {
  auto *player = static_cast<MpvPlayer *>(self);
  if (player->drainQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(player, &MpvPlayer::drain, Qt::QueuedConnection);
}

void MpvPlayer::drain() {
  // Cleared before the queue is read. A wake-up during the loop then queues another drain;
  // clearing it afterwards could leave a late event unread.
  drainQueued_ = false;
  if (!core_) return;
  while (true) {
    // Timeout 0 returns at once with a "none" event when the queue is empty. The event's memory is
    // valid only until the next wait_event, so handle() must copy what it keeps.
    const mpv_event *event = mpvApi().wait_event(core_->handle(), 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    handle(*event);
    if (!core_) break;
  }
}

void MpvPlayer::handle(const mpv_event &event) {
  switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto *m = static_cast<const mpv_event_log_message *>(event.data);
      // Higher numbers are less severe in mpv, so this lets errors and fatal messages through.
      if (m->log_level > MPV_LOG_LEVEL_ERROR) return;
      // A sound output that cannot open is no fault of the stream: it plays
      // on without sound.
      if (isAudioOutputLog(m->prefix)) return;
      const QString line =
          QString::fromUtf8(m->prefix) + QStringLiteral(": ") + QString::fromUtf8(m->text).trimmed();
      if (loadsInFlight_ > 0 || !fileLoaded_) {
        // Each line overwrites the one before, so the end-file error names the latest.
        loadLog_ = line;
        return;
      }
      emit errorOccurred(line);
      return;
    }
    case MPV_EVENT_FILE_LOADED:
      // With a newer load still in flight this file is about to be replaced, so it does not count
      // as loaded.
      if (loadsInFlight_ == 0) {
        fileLoaded_ = true;
        loadLog_.clear();
      }
      return;
    case MPV_EVENT_START_FILE:
      // Pairs the event with one loadfile. With opens A and B both pending the count is 2; if A
      // starts it falls to 1, A's end is ignored, and B's start brings it to 0. The test keeps an
      // uncounted start from pushing it below zero.
      if (loadsInFlight_ > 0) --loadsInFlight_;
      fileOpen_ = true;
      fileLoaded_ = false;
      restarting_ = true;
      // Each stream reports its own parameters; mpv leaves out a change
      // whose value equals the last one sent, so the restart below reads them.
      video_ = {};
      audio_ = {};
      setBuffering(true);
      // Playing means "open and not paused", so it is already true while the stream still buffers.
      setPlaying(!paused_);
      setOnDemand(false);
      return;
    case MPV_EVENT_PLAYBACK_RESTART: {
      // mpv also sends this after a seek. The first one after a start ends the start-up buffering,
      // unless the cache itself is holding playback.
      restarting_ = false;
      setBuffering(pausedForCache_);
      // A read that fails leaves its zero in place, for example the width of an audio-only stream.
      std::int64_t w = 0, h = 0, rate = 0, channels = 0;
      mpvApi().get_property(core_->handle(), n::kVideoWidth, MPV_FORMAT_INT64, &w);
      mpvApi().get_property(core_->handle(), n::kVideoHeight, MPV_FORMAT_INT64, &h);
      mpvApi().get_property(core_->handle(), n::kAudioSampleRate, MPV_FORMAT_INT64, &rate);
      mpvApi().get_property(core_->handle(), n::kAudioChannelCount, MPV_FORMAT_INT64, &channels);
      if (VideoParams v{w, h}; v != video_) {
        video_ = v;
        emit videoParamsChanged(video_);
      }
      if (AudioParams a{rate, channels}; a != audio_) {
        audio_ = a;
        emit audioParamsChanged(audio_);
      }
      return;
    }
    case MPV_EVENT_END_FILE: {
      const auto *e = static_cast<const mpv_event_end_file *>(event.data);
      if (loadsInFlight_ > 0) return;  // the end of a stream that a newer open replaced
      // Read before the flag is cleared: an error after loading also counts as the end of the
      // stream, while a failed open reports only the error.
      const bool wasLoaded = fileLoaded_;
      fileOpen_ = false;
      restarting_ = false;
      setBuffering(false);
      setPlaying(false);
      fileLoaded_ = false;
      // Other reasons, such as a stop, match neither branch and emit neither signal.
      if (e->reason == MPV_END_FILE_REASON_ERROR) {
        QString message =
            QStringLiteral("loading failed: ") + QString::fromUtf8(mpvApi().error_string(e->error));
        // The kept line goes in brackets after mpv's error text, and the exchange empties it so
        // that a later failure does not name it again.
        if (!loadLog_.isEmpty())
          message += QStringLiteral(" (") + std::exchange(loadLog_, {}) + QLatin1Char(')');
        emit errorOccurred(message);
        // A slot may have opened the next stream from inside errorOccurred; the count is then
        // above 0 and the old stream's end must not be reported against the new one.
        if (wasLoaded && loadsInFlight_ == 0) emit endReached();
      } else if (e->reason == MPV_END_FILE_REASON_EOF) {
        emit endReached();
      }
      return;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto *p = static_cast<const mpv_event_property *>(event.data);
      // Format "none" means the property is unavailable now. Some cases then fall back to zero or
      // false, while position, buffered end and on-demand keep their last value.
      const bool has = p->format != MPV_FORMAT_NONE && p->data;
      switch (event.reply_userdata) {
        case kObsPause:
          paused_ = has && *static_cast<int *>(p->data) != 0;
          setPlaying(fileOpen_ && !paused_);
          return;
        case kObsPausedForCache:
          pausedForCache_ = has && *static_cast<int *>(p->data) != 0;
          // Until the first playback restart the stream counts as buffering, even when the cache
          // is not what holds it up.
          setBuffering(restarting_ || pausedForCache_);
          return;
        case kObsTimePos:
          if (has && position_ != *static_cast<double *>(p->data)) {
            position_ = *static_cast<double *>(p->data);
            emit positionChanged(position_);
          }
          return;
        case kObsCacheTime:
          if (has && bufferedEnd_ != *static_cast<double *>(p->data)) {
            bufferedEnd_ = *static_cast<double *>(p->data);
            emit bufferedEndChanged(bufferedEnd_);
          }
          return;
        // Stored without a signal; callers read it through frameRate().
        case kObsContainerFps: frameRate_ = has ? *static_cast<double *>(p->data) : 0; return;
        case kObsDuration: {
          const double d = has ? *static_cast<double *>(p->data) : 0;
          if (d != duration_) {
            duration_ = d;
            emit durationChanged(d);
          }
          return;
        }
        case kObsPartiallySeekable:
          // Unavailable before the stream loads and after it ends: the value
          // holds from the report until the next stream starts, so the end
          // is still told apart.
          if (has) setOnDemand(*static_cast<int *>(p->data) == 0);
          return;
        case kObsVideoWidth:
        case kObsVideoHeight: {
          // Width and height arrive in separate events, so going from 1280x720 to 1920x1080 can
          // signal 1920x720 in between. The audio parameters below work the same way.
          VideoParams next = video_;
          const std::int64_t v = has ? *static_cast<std::int64_t *>(p->data) : 0;
          (event.reply_userdata == kObsVideoWidth ? next.width : next.height) = v;
          if (next != video_) {
            video_ = next;
            emit videoParamsChanged(video_);
          }
          return;
        }
        case kObsSampleRate:
        case kObsChannelCount: {
          AudioParams next = audio_;
          const std::int64_t v = has ? *static_cast<std::int64_t *>(p->data) : 0;
          (event.reply_userdata == kObsSampleRate ? next.sampleRate : next.channels) = v;
          if (next != audio_) {
            audio_ = next;
            emit audioParamsChanged(audio_);
          }
          return;
        }
        case kObsTrackList: {
          // An unavailable list still gives the two pseudo-tracks of each kind.
          const auto next =
              trackListsFromNode(has ? toVariant(*static_cast<mpv_node *>(p->data)) : QVariant());
          if (next != tracks_) {
            tracks_ = next;
            emit tracksChanged(tracks_);
          }
          return;
        }
        case kObsVid:
        case kObsAid:
        case kObsSid: {
          SelectedTracks next = selected_;
          const QString v = selectedText(*p);
          (event.reply_userdata == kObsVid   ? next.video
           : event.reply_userdata == kObsAid ? next.audio
                                             : next.subtitle) = v;
          if (next != selected_) {
            selected_ = next;
            emit selectedTracksChanged(selected_);
          }
          return;
        }
        default: return;
      }
    }
    default: return;
  }
}

// Like the two setters below, stores the value before emitting, so a slot that reads the getter
// sees the new state. An equal value emits nothing, which lets several events report the same
// thing.
void MpvPlayer::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  emit playingChanged(playing);
}

void MpvPlayer::setBuffering(bool buffering) {
  if (buffering_ == buffering) return;
  buffering_ = buffering;
  emit bufferingChanged(buffering);
}

void MpvPlayer::setOnDemand(bool onDemand) {
  if (onDemand_ == onDemand) return;
  onDemand_ = onDemand;
  emit onDemandChanged(onDemand);
}

// Builds the null-terminated array mpv expects; its pointers refer to the caller's byte arrays,
// which live until the call returns. The command does not wait for its result, and the reply event
// falls to handle()'s default case.
void MpvPlayer::command(std::initializer_list<QByteArray> args) {
  if (!core_) return;
  std::vector<const char *> argv;
  for (const auto &a : args) argv.push_back(a.constData());
  argv.push_back(nullptr);
  mpvApi().command_async(core_->handle(), 0, argv.data());
}

// Waits for mpv's answer, unlike the async setters, so a refusal gives both a false result and an
// error signal before the call returns.
bool MpvPlayer::setStringProperty(const QString &name, const QString &value) {
  if (!core_) return false;
  const int rc =
      mpvApi().set_property_string(core_->handle(), name.toUtf8().constData(), value.toUtf8().constData());
  if (rc < 0) {
    emit errorOccurred(
        QStringLiteral("cannot set %1: %2").arg(name, QString::fromUtf8(mpvApi().error_string(rc))));
    return false;
  }
  return true;
}

QString MpvPlayer::stringProperty(const QString &name) const {
  if (!core_) return {};
  char *value = mpvApi().get_property_string(core_->handle(), name.toUtf8().constData());
  if (!value) return {};
  QString out = QString::fromUtf8(value);
  // mpv allocated the string, so it goes back through mpv's own free once the text is copied.
  mpvApi().free(value);
  return out;
}

bool MpvPlayer::addDemuxerOptions(const QString &pairs) {
  if (!core_) return false;
  const QByteArray p = pairs.toUtf8();
  // change-list adds to the option instead of replacing the whole list, so entries with other
  // keys, such as those set in the constructor, stay. The call is synchronous, so an open made
  // afterwards sees the new pairs.
  const char *argv[] = {n::kChangeList, n::kDemuxerLavfOptions, n::kAdd, p.constData(), nullptr};
  const int rc = mpvApi().command(core_->handle(), argv);
  if (rc < 0) {
    emit errorOccurred(QStringLiteral("cannot add demuxer options: ") +
                       QString::fromUtf8(mpvApi().error_string(rc)));
    return false;
  }
  return true;
}

void MpvPlayer::open(const QString &url, const RequestHeaders &headers, bool play) {
  if (!core_) return;
  // Counted even when the open is parked, so a refusal still queued for an earlier request stays
  // silent.
  ++requests_;
  PendingOpen request{url, headers, play};
  if (waitForVideo_ && !core_->hasRenderContext()) {
    // Only one request waits: a newer open overwrites it. The address is checked when it is
    // loaded, not here.
    pending_ = std::move(request);
    return;
  }
  load(request);
}

bool MpvPlayer::mayOpen(const QString &url) const {
  return isAllowedStreamUrl(url) || (localFiles_ && isLocalFileUrl(url));
}

void MpvPlayer::refuse(const QString &url) {
  AppLog::write(QStringLiteral("player: refused a link that is not %1: %2")
                    .arg(QLatin1String(kAllowedStreamSchemesText), redactUrl(url)));
  // The refused link was meant to replace the current stream, so that one stops as it would for an
  // accepted link.
  command({n::kStop});
  // Queued: a controller that opens its next link on the error must not
  // re-enter itself from inside open().
  QMetaObject::invokeMethod(
      this,
      [this, request = requests_] {
        // The number is captured at the refusal. If request 5 is refused and a stop makes the
        // count 6 before the event loop runs this, nothing is emitted.
        if (request == requests_)
          emit errorOccurred(QStringLiteral("loading failed: link not available (not %1)")
                                 .arg(QLatin1String(kAllowedStreamSchemesText)));
      },
      Qt::QueuedConnection);
}

void MpvPlayer::load(const PendingOpen &request) {
  if (!core_) return;
  // The last gate before the engine, for every player of the program.
  if (!mayOpen(request.url)) {
    refuse(request.url);
    return;
  }
  // Header values may hold commas, so they go in as a string array.
  std::vector<QByteArray> lines;
  for (const auto &[name, value] : request.headers)
    lines.push_back((name + QStringLiteral(": ") + value).toUtf8());
  // The nodes only point into lines, which is complete by now and must outlive the set_property
  // call.
  std::vector<mpv_node> values(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    values[i].format = MPV_FORMAT_STRING;
    values[i].u.string = lines[i].data();
  }
  mpv_node_list list{static_cast<int>(values.size()), values.data(), nullptr};
  mpv_node array;
  array.format = MPV_FORMAT_NODE_ARRAY;
  array.u.list = &list;
  // Written on each load: an empty header list becomes an array of length 0 and clears the headers
  // of the stream before.
  mpvApi().set_property(core_->handle(), n::kHttpHeaderFields, MPV_FORMAT_NODE, &array);
  int pauseFlag = request.play ? 0 : 1;
  // Headers and pause state are set synchronously before loadfile, so the new stream opens with
  // them. The pause state of the stream before does not carry over.
  mpvApi().set_property(core_->handle(), n::kPause, MPV_FORMAT_FLAG, &pauseFlag);
  // Counted before the command goes out, so events already queued for the old stream are
  // recognised as stale from here on.
  ++loadsInFlight_;
  command({n::kLoadfile, request.url.toUtf8(), n::kReplace});
}

void MpvPlayer::expectVideoOutput() { waitForVideo_ = true; }

void MpvPlayer::videoOutputReady() {
  if (!pending_) return;
  const auto request = std::move(*pending_);
  // Emptied before loading, so calling this again cannot open the same request twice.
  pending_.reset();
  load(request);
}

void MpvPlayer::stop() {
  // Cancels three things: a refusal not yet reported, an open still waiting for the video output,
  // and the stream itself.
  ++requests_;
  pending_.reset();
  command({n::kStop});
}

void MpvPlayer::play() {
  if (!core_) return;
  const char *no = "no";
  // For a string format mpv takes the address of the char pointer. The call does not wait, and
  // playing() changes only when the observed pause property reports back.
  mpvApi().set_property_async(core_->handle(), 0, n::kPause, MPV_FORMAT_STRING, &no);
}

void MpvPlayer::pause() {
  if (!core_) return;
  const char *yes = "yes";
  mpvApi().set_property_async(core_->handle(), 0, n::kPause, MPV_FORMAT_STRING, &yes);
}

// The flip happens inside mpv, so two quick calls cancel out even though paused_ has not caught up
// yet.
void MpvPlayer::playOrPause() { command({n::kCycle, n::kPause}); }

void MpvPlayer::seek(double seconds) {
  // 12.5 goes out as "12.5000"; QByteArray::number writes a decimal point whatever the locale.
  command({n::kSeek, QByteArray::number(seconds, 'f', 4), n::kAbsolute});
}

void MpvPlayer::setVolume(int volume) {
  if (!core_) return;
  // Held to 0 to 100: 150 is sent as 100 and -5 as 0.
  const QByteArray v = QByteArray::number(std::clamp(volume, 0, 100));
  const char *text = v.constData();
  mpvApi().set_property_async(core_->handle(), 0, n::kVolume, MPV_FORMAT_STRING, &text);
}

// The id is a track number as text, "auto" or "no". selected_ is not touched here; it follows when
// mpv reports the change.
void MpvPlayer::setTrack(TrackKind kind, const QString &id) {
  if (!core_) return;
  const char *name = kind == TrackKind::video ? n::kVid : kind == TrackKind::audio ? n::kAid : n::kSid;
  const QByteArray v = id.toUtf8();
  const char *text = v.constData();
  mpvApi().set_property_async(core_->handle(), 0, name, MPV_FORMAT_STRING, &text);
}

}  // namespace solvane
