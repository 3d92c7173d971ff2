#version 450

// The font atlas: white glyphs whose alpha is the coverage.
layout(binding = 1) uniform sampler2D glyphAtlas;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(fragColor.rgb, fragColor.a * texture(glyphAtlas, fragTexCoord).a);
}
