/*
 * Keeps keyboard, mouse button, cursor, scroll and typed-text state for one frame, fed from GLFW
 * events. Each key and button is a byte of flags: a held bit plus pressed and released edge bits.
 * BeginFrame clears the edge bits, the scroll delta and the typed text, keeping only the held
 * bits, so it belongs before a frame's events are delivered; called after them, it would erase
 * that frame's presses. Codes outside the tables are ignored on write and read back as all bits
 * clear.
 */
#include "input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace lorvane {

// The public header cannot include GLFW, so it repeats GLFW's numbers; these keep them honest.
static_assert(Input::kKeyCount == GLFW_KEY_LAST + 1, "key table must cover GLFW's key codes");
static_assert(Input::kMouseButtonCount == GLFW_MOUSE_BUTTON_LAST + 1,
              "button table must cover GLFW's mouse buttons");
static_assert(static_cast<int>(Input::Action::Release) == GLFW_RELEASE &&
                  static_cast<int>(Input::Action::Press) == GLFW_PRESS &&
                  static_cast<int>(Input::Action::Repeat) == GLFW_REPEAT,
              "actions must be GLFW's");

// Bounds-checked read shared by all six queries: a negative code, or one past the table, gives 0,
// so every bit tests false.
template <size_t N> uint8_t Input::Flags(const std::array<uint8_t, N>& states, int code) {
    if (code < 0 || static_cast<size_t>(code) >= N) {
        return 0;
    }
    return states[static_cast<size_t>(code)];
}

bool Input::IsKeyDown(int key) const {
    return (Flags(mKeys, key) & kDown) != 0;
}

bool Input::WasKeyPressed(int key) const {
    return (Flags(mKeys, key) & kPressed) != 0;
}

bool Input::WasKeyReleased(int key) const {
    return (Flags(mKeys, key) & kReleased) != 0;
}

bool Input::IsMouseButtonDown(int button) const {
    return (Flags(mMouseButtons, button) & kDown) != 0;
}

bool Input::WasMouseButtonPressed(int button) const {
    return (Flags(mMouseButtons, button) & kPressed) != 0;
}

bool Input::WasMouseButtonReleased(int button) const {
    return (Flags(mMouseButtons, button) & kReleased) != 0;
}

void Input::BeginFrame() {
    for (uint8_t& key : mKeys) {
        key &= kDown;
    }
    for (uint8_t& button : mMouseButtons) {
        button &= kDown;
    }
    mScrollDelta = glm::vec2(0.0f);
    // clear keeps the capacity, so typing allocates only while the text grows past it.
    mTextTyped.clear();
}

// The edges are sticky within a frame: a press and a release in one frame leave both set.
void Input::Apply(uint8_t& state, Action action) {
    switch (action) {
    case Action::Press:
        // A press of a key that is already down (a lost release) is not a second press.
        if ((state & kDown) == 0) {
            state |= kDown | kPressed;
        }
        break;
    case Action::Release:
        if ((state & kDown) != 0) {
            // Only a held key can be released; the held bit is cleared and any pressed edge from
            // earlier in the frame is kept.
            state = static_cast<uint8_t>((state & ~kDown) | kReleased);
        }
        break;
    // Repeats change nothing: the key is already held, and the edges mark only transitions.
    case Action::Repeat:
        break;
    }
}

void Input::OnKey(int key, Action action) {
    if (key >= 0 && key < kKeyCount) {
        Apply(mKeys[static_cast<size_t>(key)], action);
    }
}

void Input::OnMouseButton(int button, Action action) {
    if (button >= 0 && button < kMouseButtonCount) {
        Apply(mMouseButtons[static_cast<size_t>(button)], action);
    }
}

void Input::OnCursorPosition(glm::vec2 windowPixel) {
    mCursorPosition = windowPixel;
}

void Input::OnScroll(glm::vec2 offset) {
    // Accumulates, so several scroll events in one frame add up until BeginFrame zeroes the total.
    mScrollDelta += offset;
}

// Appends codePoint as UTF-8; for example, 0xE9 is below 0x800 and gives the two bytes 0xC3 0xA9.
// Surrogates and values above 0x10FFFF append nothing.
void Input::OnCharacter(uint32_t codePoint) {
    if (codePoint < 0x80) {
        mTextTyped += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        mTextTyped += static_cast<char>(0xC0 | (codePoint >> 6));
        mTextTyped += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        return;
    } else if (codePoint < 0x10000) {
        mTextTyped += static_cast<char>(0xE0 | (codePoint >> 12));
        mTextTyped += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        mTextTyped += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        mTextTyped += static_cast<char>(0xF0 | (codePoint >> 18));
        mTextTyped += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        mTextTyped += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        mTextTyped += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace lorvane
