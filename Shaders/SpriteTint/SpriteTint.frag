#version 450

layout(binding = 1) uniform sampler2D spriteTexture;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

void main() {
    // Streamed sprites sample without anisotropy, so the implicit level of detail is the whole
    // filter: one sample, no separate level query for the rasteriser to run per pixel.
    // The vertex colour tints the texel; its alpha is the sprite's opacity.
    outColor = texture(spriteTexture, fragTexCoord) * fragColor;
}
