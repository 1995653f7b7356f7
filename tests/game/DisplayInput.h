#pragma once
// The pointer and the keyboard of an X display, worked as a person works
// them: through the server's test extension (XTEST), so that the events are
// the server's own, delivered as real input is (to the window under the
// pointer, or to the one that grabbed it; keys to the focus) and the
// server's pointer really moves. On a connection of its own, so that it may
// act from the script's thread.

#include <initializer_list>
#include <memory>
#include <string>

namespace testsupport {

class DisplayInput {
public:
    DisplayInput();
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    // Connects to $DISPLAY; false without a display or without the
    // extension there.
    bool Open();
    // The pointer goes to that point of the screen.
    void MovePointer(int screenX, int screenY);
    // The left button goes down or up where the pointer is.
    void LeftButton(bool down);
    // Keys, named as XStringToKeysym names them ("Alt_L", "Return"), go
    // down in their order and up in the reverse order: Alt+Enter is
    // {"Alt_L", "Return"}.
    void PressKeys(std::initializer_list<std::string> keys);

private:
    struct Connection;
    std::unique_ptr<Connection> x;
};

}  // namespace testsupport
