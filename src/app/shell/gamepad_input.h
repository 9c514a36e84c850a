#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>

#include <map>

struct _SDL_GameController;

namespace solvane {

// Game controllers as keys: Qt cannot read them, so SDL does. While a window
// of the program has the focus, a button press becomes the key press of the
// matching key and its release the key release, sent to that window: the
// d-pad gives the arrow keys, A the select key, B Escape and Y the
// context-menu key (the secondary action of a focus frame). Controllers may be
// plugged in and out at any time.
class GamepadInput : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // False when SDL could not start its game-controller support.
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  explicit GamepadInput(QObject *parent = nullptr);
  ~GamepadInput() override;

  [[nodiscard]] bool available() const { return _available; }

  // The Qt key of an SDL game-controller button; 0 for buttons without one.
  [[nodiscard]] static int keyForButton(int button);

  // Handles every pending SDL event now (the timer does this regularly).
  void poll();

 private:
  void sendKey(int key, bool pressed);

  bool _available = false;
  QTimer _timer;
  std::map<int, _SDL_GameController *> _controllers;  // by joystick instance id
};

}  // namespace solvane
