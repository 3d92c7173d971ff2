#pragma once

#include "vector_definitions.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Where the sample's scenes put things, shared by the scenes and the end-to-end test that checks
// the screenshots. 2D values are in the 2D camera's units (pixels at zoom 1, origin at the
// window's centre, +Y up); 3D values in world units (+X forward, +Y right, +Z up).
namespace sample::layout {

// Scene names in the order Space walks through them; the first is the start scene.
inline const char* const kSpriteScene = "Sprites";
inline const char* const kCubeScene = "Cube";
inline const char* const kFieldScene = "Field";
inline const char* const kPixelScene = "Pixels";
inline const char* const kSceneOrder[] = {kSpriteScene, kCubeScene, kFieldScene, kPixelScene};

// Host materials: the built-in sprite shaders under their own names, blended by alpha.
inline const char* const kTranslucentSpriteMaterial = "TranslucentSprite";
inline const char* const kTextLineMaterial = "TextLine";
inline const char* const kSpriteTexture = "PNG_transparency_demonstration_1";
// Content/Textures/Sample/LorvaneTextLine.png: a texture in a sub-folder is named by its path.
inline const char* const kTextLineTexture = "Sample/LorvaneTextLine";
inline const char* const kCubeMesh = "Cube";
inline const char* const kPanelMesh = "Panel";
// A glTF model (Pyramid.gltf with its buffer Pyramid.bin), drawn beside the cube.
inline const char* const kPyramidMesh = "Pyramid";

// Every animation repeats after this long, so a scene shown for a whole number of loops is back
// in the pose laid out here.
constexpr float kLoopSeconds = 4.0f;
// The step --fixed-step advances the animations by on every frame: a loop is 120 frames.
constexpr float kFixedStepSeconds = 1.0f / 30.0f;

// Both scenes: the text line, drawn at its texture's size in pixels.
constexpr glm::vec2 kCaptionPosition{0.0f, 200.0f};

// Run-time text in the sprite scene's top-left corner: the first line's baseline starts here.
inline const char* const kLiveTextFont = "DejaVuSans";
constexpr unsigned int kLiveTextPixelSize = 16;
constexpr glm::vec2 kLiveTextPosition{-390.0f, 275.0f};

// Sprite scene: two opaque cards, a translucent sprite sweeping between them and two small
// translucent sprites circling the group; the camera sways and zooms.
constexpr float kCardSize = 280.0f;
constexpr glm::vec2 kSpinningCard{-250.0f, 0.0f};
constexpr glm::vec2 kBobbingCard{250.0f, 0.0f};
constexpr float kBobHeight = 40.0f;
constexpr float kSweeperSize = 200.0f;
constexpr float kSweepWidth = 250.0f;
constexpr float kOrbiterSize = 100.0f;
constexpr glm::vec2 kOrbitRadii{330.0f, 170.0f};
constexpr float kCameraSwayDegrees = 5.0f;
constexpr float kCameraZoomSwing = 0.12f;
// A row of kBeadCount small sprites of the sprite texture along the bottom, each tinted a colour
// of its own: one draw call, since they share material and texture.
constexpr int kBeadCount = 13;
constexpr float kBeadSize = 24.0f;
constexpr float kBeadSpacing = 48.0f;
constexpr float kBeadRowY = -265.0f;
// The marker that follows the mouse, drawn over everything else.
constexpr float kPointerSize = 48.0f;

// Field scene: one sprite batch of kFieldColumns x kFieldRows tinted sprites on a grid centred
// on kFieldCentre, below the caption, each drifting kFieldWave pixels around its place; the
// whole field sways. Colours run from blue-violet on the left to orange on the right.
constexpr int kFieldColumns = 72;
constexpr int kFieldRows = 40;
constexpr glm::vec2 kFieldCentre{0.0f, -45.0f};
constexpr float kFieldSpacing = 9.0f;
constexpr float kFieldSpriteSize = 8.0f;
constexpr float kFieldWave = 3.0f;

// Pixel scene: a kPixelArtSize x kPixelArtSize sprite made in memory, drawn kPixelArtScale
// times its size with nearest sampling at kCrispSprite and linearly at kSoftSprite, and a row
// of kHopperCount crisp copies at half that size hopping along kHopperRowY; a shape batch
// outlines the two big sprites in kOverlayColor and draws a circle and a concave polygon.
// The filter is the texture's, so the linear copy is the same image under a second name.
inline const char* const kPixelArtTexture = "SamplePixelArt";
inline const char* const kSoftPixelArtTexture = "SamplePixelArtSoft";
constexpr unsigned int kPixelArtSize = 16;
constexpr float kPixelArtScale = 12.0f;
constexpr glm::vec2 kCrispSprite{-150.0f, 40.0f};
constexpr glm::vec2 kSoftSprite{150.0f, 40.0f};
constexpr int kHopperCount = 8;
constexpr float kHopperSpacing = 90.0f;
constexpr float kHopperRowY = -200.0f;
constexpr float kHopHeight = 30.0f;
constexpr glm::vec4 kOverlayColor{0.2f, 1.0f, 0.3f, 1.0f};
constexpr float kOverlayLine = 3.0f;
// A minimap: the scene drawn at kMinimapZoom into a kMinimapSize render target on a dark blue
// clear colour, shown kMinimapScale times its size at kMinimapPosition with nearest sampling.
inline const char* const kMinimapTexture = "SampleMinimap";
constexpr glm::uvec2 kMinimapSize{96, 54};
constexpr float kMinimapZoom = 0.1f;
constexpr float kMinimapScale = 2.0f;
constexpr glm::vec2 kMinimapPosition{360.0f, 205.0f};
constexpr glm::vec4 kMinimapClear{0.05f, 0.05f, 0.25f, 1.0f};

// Cube scene: the perspective camera stays where Camera::Reset puts it, at (-10, 0, 0) looking
// along +X with +Z up. Its view is right-handed, so +Y shows on the screen's left: the cube
// (at -Y) is on the right, the panel on the left. The cube turns about its own up axis, tipped
// towards the camera; the panel shows the glyph atlas through the FlatColorFiltering material.
constexpr glm::vec3 kCubePosition{0.0f, -2.8f, -0.4f};
constexpr float kCubeSize = 2.8f;
constexpr float kCubeTiltDegrees = 25.0f;
constexpr float kCubeTurnDegrees = 30.0f; // at the start of each loop
constexpr glm::vec3 kPanelPosition{0.0f, 2.9f, -0.4f};
constexpr glm::vec2 kPanelSize{4.18f, 3.6f}; // width (along +Y), height (along +Z)
// The glTF pyramid sits low between them, its -X side (the teal cell) towards the camera, and
// turns about its own up axis the other way from the cube.
constexpr glm::vec3 kPyramidPosition{0.0f, 0.0f, -2.6f};
constexpr float kPyramidSize = 1.4f;
constexpr float kPyramidTurnDegrees = -20.0f; // at the start of each loop

// The cube scene's lights (Lit3D): a soft ambient, a sun from above, behind the camera and to
// its left, and four white lamps in front of the cube and the pyramid, two of them circling the
// cube with the loop.
constexpr glm::vec3 kAmbientLight{0.22f};
constexpr glm::vec3 kSunDirection{1.0f, -0.6f, -1.0f};
constexpr float kSunIntensity = 0.75f;
constexpr float kLampIntensity = 0.6f;
constexpr float kLampRange = 5.0f;
constexpr glm::vec3 kLampPositions[] = {
    {-3.0f, -1.0f, 1.5f}, {-3.0f, -4.5f, -1.5f}, {-2.5f, 1.0f, -2.0f}, {-2.5f, -1.0f, -3.0f}};
constexpr float kLampCircleRadius = 1.2f;

// A field of small cubes (one InstancedMesh) on a floor behind everything, seen below the
// middle of the screen: kCubeFieldRows rows going away from the camera, kCubeFieldColumns
// across,
// coloured from teal at the front to violet at the back, bobbing in a wave with the loop.
constexpr int kCubeFieldRows = 16;
constexpr int kCubeFieldColumns = 24;
constexpr float kCubeFieldCubeSize = 0.4f;
constexpr float kCubeFieldNearX = 4.0f;
constexpr float kCubeFieldSpacing = 1.0f;
constexpr float kCubeFieldFloorZ = -3.4f;
constexpr float kCubeFieldBob = 0.25f;

// The cube's orientation at a point of the loop (radians). Turning about +Y by a negative angle
// tips the top (+Z) towards the camera; the turn about the cube's own up axis comes first.
inline glm::quat CubeRotation(float phase) {
    const glm::quat tip =
        glm::angleAxis(glm::radians(-kCubeTiltDegrees), lorvane::axes::RightVector);
    const glm::quat turn =
        glm::angleAxis(glm::radians(kCubeTurnDegrees) + phase, lorvane::axes::UpVector);
    return tip * turn;
}

inline glm::quat PyramidRotation(float phase) {
    return glm::angleAxis(glm::radians(kPyramidTurnDegrees) - phase, lorvane::axes::UpVector);
}

} // namespace sample::layout
