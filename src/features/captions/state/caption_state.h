#pragma once

#include <QString>

#include <optional>

namespace solvane {

enum class CaptionPhase { off, downloading, preparing, running, error };

// The immutable state of live captions.
struct CaptionState {
  CaptionPhase phase = CaptionPhase::off;
  std::optional<double> progress;  // downloading only
  std::optional<QString> text;     // the caption on screen; shown while running
  std::optional<QString> error;    // error only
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

}  // namespace solvane
