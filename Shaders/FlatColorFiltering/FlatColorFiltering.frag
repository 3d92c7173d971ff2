#version 450

layout(binding = 1) uniform sampler2D filteredTexture;

layout(location = 0) in vec2 fragTexCoord;

layout(location = 0) out vec4 outColor;

// Only the texture's brightness survives, shown in one flat tint.
const vec3 kTint = vec3(1.0, 0.62, 0.12);

void main() {
    vec4 texel = texture(filteredTexture, fragTexCoord);
    float luminance = dot(texel.rgb, vec3(0.2126, 0.7152, 0.0722));
    outColor = vec4(kTint * luminance, 1.0);
}
