#version 450

layout(binding = 2) uniform sampler2D baseTexture;
layout(binding = 3) uniform sampler2D detailTexture;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragTint;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(baseTexture, fragTexCoord) * texture(detailTexture, fragTexCoord) * fragTint;
}
