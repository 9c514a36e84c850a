/*
 * Feeds button presses from an SDL virtual controller into the gamepad input and checks which Qt
 * keys arrive at the focused window. A press travels in three steps: it is set on the virtual
 * joystick, SDL updates its state, and poll() turns the result into key events. The window records
 * presses and releases in order.
 */
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/gamepad_input.h"
#include "shell_window.h"

namespace solvane {
namespace {

// Records the keys that reach a window.
class KeyWindow : public QWindow {
 public:
  std::vector<std::pair<int, bool>> keys;  // key, pressed

 protected:
  void keyPressEvent(QKeyEvent *event) override { keys.emplace_back(event->key(), true); }
  void keyReleaseEvent(QKeyEvent *event) override { keys.emplace_back(event->key(), false); }
};

TEST(GamepadInput, ButtonsOfAVirtualControllerBecomeKeysOfTheFocusedWindow) {
  GamepadInput input;
  if (!input.available()) GTEST_SKIP() << "SDL game-controller support unavailable";
  KeyWindow window;
  window.resize(100, 100);
  window.show();
  window.requestActivate();
  // Keys go to the focused window, so without this wait the first ones could be lost.
  ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == &window; }));

  // Six axes, every standard button and no hats; the result is a device index, negative on
  // failure.
  const int device =
      SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick *joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr);
  input.poll();  // sees the controller arrive

  struct Case {
    SDL_GameControllerButton button;
    int key;
  };
  const Case cases[] = {{SDL_CONTROLLER_BUTTON_Y, Qt::Key_Menu},
                        {SDL_CONTROLLER_BUTTON_A, Qt::Key_Select},
                        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Qt::Key_Right}};
  for (const Case &c : cases) {
    window.keys.clear();
    SDL_JoystickSetVirtualButton(joystick, c.button, SDL_PRESSED);
    SDL_JoystickUpdate();
    input.poll();
    SDL_JoystickSetVirtualButton(joystick, c.button, SDL_RELEASED);
    SDL_JoystickUpdate();
    input.poll();
    // Exactly one press and one release must arrive; for Y that is Key_Menu true, then Key_Menu
    // false.
    EXPECT_EQ(window.keys, (std::vector<std::pair<int, bool>>{{c.key, true}, {c.key, false}})) << c.button;
  }
  // Unmapped buttons send nothing.
  window.keys.clear();
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_GUIDE, SDL_PRESSED);
  SDL_JoystickUpdate();
  input.poll();
  EXPECT_TRUE(window.keys.empty());

  // The handle is closed before its device is detached, and the last poll lets the input handle
  // the removal.
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(device);
  input.poll();
}

}  // namespace
}  // namespace solvane
