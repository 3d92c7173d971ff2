#version 450

layout(binding = 1) uniform sampler2D surfaceTexture;

layout(location = 0) in vec4 fragColor;
layout(location = 1) in vec2 fragTexCoord;
layout(location = 2) in vec3 fragNormal;

layout(location = 0) out vec4 outColor;

void main() {
    vec4 texel = texture(surfaceTexture, fragTexCoord) * fragColor;
    // +Z is up: faces turned to the sky are a little brighter than the sides.
    float shade = 0.85 + 0.15 * normalize(fragNormal).z;
    outColor = vec4(texel.rgb * shade, texel.a);
}
