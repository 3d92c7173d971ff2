#version 450

layout(binding = 1) uniform sampler2D spriteTexture;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

void main() {
    // Sprites face the camera, so their footprint is square: trilinear filtering at the
    // queried level of detail gives what anisotropic filtering would, without its cost on
    // software rasterisers.
    const float lod = textureQueryLod(spriteTexture, fragTexCoord).y;
    // The vertex colour tints the texel; its alpha is the sprite's opacity.
    outColor = textureLod(spriteTexture, fragTexCoord, lod) * fragColor;
}
