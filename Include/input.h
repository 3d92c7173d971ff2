#pragma once

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace lorvane {

// Keyboard and mouse state sampled once per frame. The window system records GLFW's events into
// it and starts a new frame at every PollEvents of the frame loop, so "since the previous frame"
// means since the previous PollEvents. Key and button codes are GLFW's (GLFW_KEY_SPACE,
// GLFW_MOUSE_BUTTON_LEFT, ...); codes outside GLFW's range answer false.
class Input {
public:
    // GLFW's actions, by value: release 0, press 1, repeat 2.
    enum class Action { Release = 0, Press = 1, Repeat = 2 };

    // GLFW_KEY_LAST and GLFW_MOUSE_BUTTON_LAST plus one.
    static constexpr int kKeyCount = 349;
    static constexpr int kMouseButtonCount = 8;

    bool IsKeyDown(int key) const;
    // Went down since the previous frame, even when it also went up again within the frame. A
    // held key reports it once: key repeat is not a new press.
    bool WasKeyPressed(int key) const;
    bool WasKeyReleased(int key) const;
    bool IsMouseButtonDown(int button) const;
    bool WasMouseButtonPressed(int button) const;
    bool WasMouseButtonReleased(int button) const;
    // Window pixels, origin top-left.
    glm::vec2 CursorPosition() const { return mCursorPosition; }
    // Summed over the events since the previous frame.
    glm::vec2 ScrollDelta() const { return mScrollDelta; }
    // UTF-8 typed since the previous frame.
    const std::string& TextTyped() const { return mTextTyped; }

    // The feeding side, called by the window system; a host's own tests may feed it the same
    // way. BeginFrame forgets the edges, the scroll and the text of the previous frame.
    void BeginFrame();
    void OnKey(int key, Action action);
    void OnMouseButton(int button, Action action);
    void OnCursorPosition(glm::vec2 windowPixel);
    void OnScroll(glm::vec2 offset);
    // A Unicode code point; values that are not one (surrogates, beyond U+10FFFF) are dropped.
    void OnCharacter(uint32_t codePoint);

private:
    // One byte per key or button: the flags below.
    static constexpr uint8_t kDown = 1;
    static constexpr uint8_t kPressed = 2;
    static constexpr uint8_t kReleased = 4;

    static void Apply(uint8_t& state, Action action);
    template <size_t N> static uint8_t Flags(const std::array<uint8_t, N>& states, int code);

    std::array<uint8_t, kKeyCount> mKeys{};
    std::array<uint8_t, kMouseButtonCount> mMouseButtons{};
    glm::vec2 mCursorPosition{0.0f};
    glm::vec2 mScrollDelta{0.0f};
    std::string mTextTyped;
};

} // namespace lorvane
