#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace solvane {

enum class CaptionPhase { off, downloading, preparing, running, error };

// Why a start failed, as the overlay tells the user; the full text goes to
// the log.
enum class CaptionFailure { connection, download, engine };

// The immutable state of live captions.
struct CaptionState {
  CaptionPhase phase = CaptionPhase::off;
  std::optional<double> progress;         // downloading only
  std::optional<QString> text;            // the caption on screen; shown while running
  std::optional<QString> error;           // error only
  std::optional<CaptionFailure> failure;  // error only
  // Running, but the hidden player has delivered no samples for a while.
  bool noAudio = false;

  // The same phase with `text` (none with clearText); progress and error
  // are not carried over.
  [[nodiscard]] CaptionState copy(std::optional<QString> newText, bool clearText = false) const {
    CaptionState s;
    s.phase = phase;
    s.text = clearText ? std::nullopt : std::move(newText);
    s.noAudio = noAudio;
    return s;
  }
  friend bool operator==(const CaptionState &, const CaptionState &) = default;
};

// "stage: description", every run of white space in the description made
// one blank and the description cut to its first 140 characters.
[[nodiscard]] QString captionErrorText(const QString &stage, const QString &description);

// The cause a failure of `stage` ("model", "translate", "engine", "audio")
// stands for: a model download that could not reach its server is a
// connection failure, any other model failure a failed download, the rest
// the speech engine's.
[[nodiscard]] CaptionFailure captionFailureOf(const QString &stage, const std::exception_ptr &failure);

}  // namespace solvane
