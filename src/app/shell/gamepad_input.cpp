/*
 * Turns game controller buttons into key presses for the Qt window that has the focus. A timer
 * drains SDL's event queue on this object's thread; device events open and close controllers, and
 * button events are mapped to a key and sent on. The open controllers, held by instance id, also
 * set the pace of the timer. If SDL cannot start, the timer never runs and the object stays idle.
 */
#include "app/shell/gamepad_input.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <SDL.h>

namespace solvane {
namespace {

// Polling is cheap; hot-plugging only needs to be noticed within a moment.
constexpr int kIdleIntervalMs = 250;
// Roughly 60 polls a second, so a button press waits no more than about one frame.
constexpr int kActiveIntervalMs = 16;

}  // namespace

GamepadInput::GamepadInput(QObject *parent) : QObject(parent) {
  // SDL must not take over the process's signals, and the Qt window (not an
  // SDL one) is what has the focus.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  _available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!_available) return;
  connect(&_timer, &QTimer::timeout, this, &GamepadInput::poll);
  _timer.start(kIdleIntervalMs);
}

GamepadInput::~GamepadInput() {
  // Controllers are closed while the subsystem is still up. It is quit only if its start
  // succeeded, as SDL counts starts and quits.
  for (const auto &[id, controller] : _controllers) SDL_GameControllerClose(controller);
  if (_available) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Zero means the button has no key, and poll() then sends nothing.
int GamepadInput::keyForButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Qt::Key_Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Qt::Key_Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Qt::Key_Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Qt::Key_Right;
    case SDL_CONTROLLER_BUTTON_A: return Qt::Key_Select;
    case SDL_CONTROLLER_BUTTON_B: return Qt::Key_Escape;
    case SDL_CONTROLLER_BUTTON_Y: return Qt::Key_Menu;
    default: return 0;
  }
}

void GamepadInput::poll() {
  if (!_available) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        // On arrival `which` is a device index, on removal an instance id; the map uses the
        // instance id so that removal finds the entry.
        if (SDL_GameController *controller = SDL_GameControllerOpen(event.cdevice.which)) {
          const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
          // Opening a controller twice returns the same one with a higher reference count; this
          // close gives the extra reference back.
          if (!_controllers.emplace(id, controller).second) SDL_GameControllerClose(controller);
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = _controllers.find(event.cdevice.which); it != _controllers.end()) {
          SDL_GameControllerClose(it->second);
          _controllers.erase(it);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (const int key = keyForButton(event.cbutton.button)) {
          sendKey(key, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      default: break;
    }
  }
  _timer.setInterval(_controllers.empty() ? kIdleIntervalMs : kActiveIntervalMs);
}

void GamepadInput::sendKey(int key, bool pressed) {
  QWindow *window = QGuiApplication::focusWindow();
  if (window == nullptr) return;
  QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
  // Delivered before the call returns, so the event can live on the stack.
  QCoreApplication::sendEvent(window, &event);
}

}  // namespace solvane
