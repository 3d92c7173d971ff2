/*
 * Drives Input with GLFW key and mouse button codes, cursor, scroll and character events, and
 * checks what its queries answer. Each frame starts with BeginFrame, after which events arrive and
 * the queries are read. Held state carries across frames, while pressed and released edges, scroll
 * and typed text last only until the next BeginFrame. Out-of-range codes must be ignored, and code
 * points are turned into UTF-8 text with invalid ones dropped.
 */
#include "input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using Action = Input::Action;

// One frame of key events for a single key, and what the queries answer after it.
struct Step {
    // Events delivered in order within the frame; the three flags are the expected answers once
    // all of them are in.
    std::vector<Action> events;
    bool down;
    bool pressed;
    bool released;
};

TEST(InputTest, KeyEdgesAcrossFrames) {
    struct Case {
        const char* name;
        std::vector<Step> frames;
    };
    // Edges record that a transition happened during the frame, not the final state: Press then
    // Release leaves the key up yet reports both a press and a release, and Release then Press
    // leaves it down with both set.
    const Case cases[] = {
        {"press, hold, release",
         {{{Action::Press}, true, true, false},
          {{}, true, false, false},
          {{Action::Release}, false, false, true},
          {{}, false, false, false}}},
        {"press and release within one frame",
         {{{Action::Press, Action::Release}, false, true, true}, {{}, false, false, false}}},
        {"key repeat is not a new press",
         {{{Action::Press}, true, true, false},
          {{Action::Repeat, Action::Repeat}, true, false, false},
          {{Action::Repeat, Action::Release}, false, false, true}}},
        {"release and press again within one frame",
         {{{Action::Press}, true, true, false},
          {{Action::Release, Action::Press}, true, true, true},
          {{}, true, false, false}}},
        {"two taps within one frame",
         {{{Action::Press, Action::Release, Action::Press, Action::Release}, false, true, true}}},
        {"a release without a press is ignored", {{{Action::Release}, false, false, false}}},
        {"a second press without a release is not a new press",
         {{{Action::Press}, true, true, false}, {{Action::Press}, true, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        int frame = 0;
        for (const Step& step : c.frames) {
            SCOPED_TRACE("frame " + std::to_string(frame++));
            // Clears the previous frame's edges before this frame's events, so a frame with no
            // events reports no press or release while the key stays held.
            input.BeginFrame();
            for (Action action : step.events) {
                input.OnKey(GLFW_KEY_SPACE, action);
            }
            EXPECT_EQ(input.IsKeyDown(GLFW_KEY_SPACE), step.down);
            EXPECT_EQ(input.WasKeyPressed(GLFW_KEY_SPACE), step.pressed);
            EXPECT_EQ(input.WasKeyReleased(GLFW_KEY_SPACE), step.released);
            // Other keys are untouched.
            EXPECT_FALSE(input.IsKeyDown(GLFW_KEY_A));
            EXPECT_FALSE(input.WasKeyPressed(GLFW_KEY_A));
        }
    }
}

TEST(InputTest, MouseButtonsKeepTheirOwnEdges) {
    Input input;
    input.BeginFrame();
    input.OnMouseButton(GLFW_MOUSE_BUTTON_LEFT, Action::Press);
    input.OnMouseButton(GLFW_MOUSE_BUTTON_RIGHT, Action::Press);
    input.OnMouseButton(GLFW_MOUSE_BUTTON_RIGHT, Action::Release);
    EXPECT_TRUE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_TRUE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_TRUE(input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_MIDDLE));
    // Keys and buttons share numbers but not state.
    EXPECT_FALSE(input.IsKeyDown(GLFW_MOUSE_BUTTON_LEFT));

    input.BeginFrame();
    EXPECT_TRUE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT));
}

TEST(InputTest, UnknownCodesAnswerFalseAndChangeNothing) {
    // Negative values, one past the highest key code, and the int extremes must be ignored by both
    // the key and the button handlers.
    const int codes[] = {GLFW_KEY_UNKNOWN, -2, INT_MIN, GLFW_KEY_LAST + 1, 1000, INT_MAX};
    Input input;
    input.BeginFrame();
    for (int code : codes) {
        SCOPED_TRACE(code);
        input.OnKey(code, Action::Press);
        input.OnMouseButton(code, Action::Press);
        EXPECT_FALSE(input.IsKeyDown(code));
        EXPECT_FALSE(input.WasKeyPressed(code));
        EXPECT_FALSE(input.WasKeyReleased(code));
        EXPECT_FALSE(input.IsMouseButtonDown(code));
        EXPECT_FALSE(input.WasMouseButtonPressed(code));
        EXPECT_FALSE(input.WasMouseButtonReleased(code));
    }
    // GLFW_KEY_SPACE is a real key code but lies above the highest mouse button code, so buttons
    // are checked against their own, smaller range.
    const int buttons[] = {GLFW_MOUSE_BUTTON_LAST + 1, GLFW_KEY_SPACE};
    for (int button : buttons) {
        input.OnMouseButton(button, Action::Press);
        EXPECT_FALSE(input.IsMouseButtonDown(button));
    }
    // The highest codes are still real ones.
    input.OnKey(GLFW_KEY_LAST, Action::Press);
    input.OnMouseButton(GLFW_MOUSE_BUTTON_LAST, Action::Press);
    EXPECT_TRUE(input.WasKeyPressed(GLFW_KEY_LAST));
    EXPECT_TRUE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LAST));
}

TEST(InputTest, CursorStaysScrollAndTextLastOneFrame) {
    Input input;
    input.BeginFrame();
    input.OnCursorPosition({12.5f, 40.0f});
    input.OnCursorPosition({100.0f, 7.0f});
    input.OnScroll({0.0f, 1.0f});
    input.OnScroll({-0.5f, 2.0f});
    input.OnCharacter('h');
    input.OnCharacter('i');
    // The cursor keeps only the latest position, while scroll offsets add up: (0 + -0.5, 1 + 2) =
    // (-0.5, 3).
    EXPECT_EQ(input.CursorPosition(), glm::vec2(100.0f, 7.0f));
    EXPECT_EQ(input.ScrollDelta(), glm::vec2(-0.5f, 3.0f));
    EXPECT_EQ(input.TextTyped(), "hi");

    input.BeginFrame();
    // After BeginFrame the cursor position is kept, but scroll returns to zero and the typed text
    // empties.
    EXPECT_EQ(input.CursorPosition(), glm::vec2(100.0f, 7.0f));
    EXPECT_EQ(input.ScrollDelta(), glm::vec2(0.0f));
    EXPECT_EQ(input.TextTyped(), "");
}

TEST(InputTest, TypedCodePointsBecomeUtf8) {
    struct Case {
        std::vector<uint32_t> codePoints;
        std::string utf8;
    };
    // The paired values straddle the points where the UTF-8 encoding grows by a byte: 0x7FF and
    // 0x800 for two to three bytes, 0xFFFF and 0x10000 for three to four, and 0x10FFFF is the last
    // code point.
    const Case cases[] = {
        {{'A', 'z', '~'}, "Az~"},
        {{0xE9}, "\xC3\xA9"},                     // é
        {{0x7FF, 0x800}, "\xDF\xBF\xE0\xA0\x80"}, // the two-to-three byte boundary
        {{0x20AC}, "\xE2\x82\xAC"},               // €
        {{0xFFFF, 0x10000}, "\xEF\xBF\xBF\xF0\x90\x80\x80"},
        {{0x1F600}, "\xF0\x9F\x98\x80"}, // 😀
        {{0x10FFFF}, "\xF4\x8F\xBF\xBF"},
        // Surrogates and values past Unicode are not characters.
        {{'a', 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 'b'}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Input input;
        input.BeginFrame();
        for (uint32_t codePoint : c.codePoints) {
            input.OnCharacter(codePoint);
        }
        // In the last case the invalid values between 'a' and 'b' must be skipped one by one,
        // leaving the valid characters around them in order.
        EXPECT_EQ(input.TextTyped(), c.utf8);
    }
}

} // namespace
} // namespace lorvane
