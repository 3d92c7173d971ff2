#pragma once

// The scene both sides of the 3D cube ratios draw: N unit cubes on a grid facing a camera ten
// units away with a vertical field of view of 45 degrees, each turning about three axes.
// Positions are in the camera's terms (right, up); each side maps them to its own axes.

#include <cmath>

namespace lorvane::bench::cubes {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kCameraDistance = 10.0f;
constexpr float kFieldOfViewDegrees = 45.0f;
constexpr float kNearPlane = 0.01f;
constexpr float kFarPlane = 1000.0f;
// Each frame advances the turning by this many seconds, whatever the frame took.
constexpr float kFrameStep = 1.0f / 60.0f;

struct Place {
    float right;
    float up;
    float edge;
};

// Fills about 90% of the view's width and height with a grid of the window's aspect.
inline Place GridPlace(int index, int count) {
    const int columns =
        static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count) * kWidth / kHeight)));
    const int rows = (count + columns - 1) / columns;
    const float viewHeight =
        2.0f * kCameraDistance * std::tan(kFieldOfViewDegrees * 3.14159265f / 360.0f);
    const float viewWidth = viewHeight * kWidth / kHeight;
    const float cell = std::fmin(0.9f * viewWidth / static_cast<float>(columns),
                                 0.9f * viewHeight / static_cast<float>(rows));
    const int column = index % columns;
    const int row = index / columns;
    return {(static_cast<float>(column) - 0.5f * static_cast<float>(columns - 1)) * cell,
            (0.5f * static_cast<float>(rows - 1) - static_cast<float>(row)) * cell, 0.6f * cell};
}

// Euler angles in degrees at `time` seconds: rates no two cubes share.
inline void Turn(int index, float time, float angles[3]) {
    const float n = static_cast<float>(index % 97);
    angles[0] = time * (37.0f + 11.0f * n);
    angles[1] = time * (53.0f + 7.0f * n);
    angles[2] = time * (71.0f + 5.0f * n);
}

} // namespace lorvane::bench::cubes
