#version 450

layout(binding = 1) uniform sampler2D spriteTexture;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

void main() {
    // The sprite's colour tints its texture; the alpha of both is opacity.
    outColor = texture(spriteTexture, fragTexCoord) * fragColor;
}
