#pragma once

#include "scene_fixtures.h"
#include "test_support.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace lorvane::test {

// A test run inside a fresh project root, failing on any validation message the renderer
// printed; the captured standard error is passed on so a failure still shows it.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCwd = std::make_unique<ScopedCurrentPath>(mProject.WorkingDirectory());
        mStderr = std::make_unique<CapturedOutput>(2);
    }

    void TearDown() override {
        const std::string text = mStderr->Text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        EXPECT_TRUE(ValidationMessages(text).empty()) << "validation messages reported";
    }

    ProjectRoot mProject;
    std::unique_ptr<ScopedCurrentPath> mCwd;
    std::unique_ptr<CapturedOutput> mStderr;
};

// The pixel's RGB is the sRGB encoding of `linear`, within `tolerance` for rounding.
inline void ExpectLinearRgb(const uint8_t* pixel, glm::vec3 linear, int tolerance = 4) {
    SCOPED_TRACE("pixel " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                 std::to_string(pixel[2]));
    EXPECT_NEAR(pixel[0], SrgbByte(linear.r), tolerance);
    EXPECT_NEAR(pixel[1], SrgbByte(linear.g), tolerance);
    EXPECT_NEAR(pixel[2], SrgbByte(linear.b), tolerance);
}

} // namespace lorvane::test
