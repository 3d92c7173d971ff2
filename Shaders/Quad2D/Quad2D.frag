#version 450

layout(binding = 1) uniform sampler2D spriteTexture;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in float fragOpacity;

layout(location = 0) out vec4 outColor;

void main() {
    vec4 texel = texture(spriteTexture, fragTexCoord);
    outColor = vec4(texel.rgb, texel.a * fragOpacity);
}
