#version 450

// The font atlas: white glyphs whose alpha is the coverage, each with a pixel of clear padding.
layout(binding = 1) uniform sampler2D glyphAtlas;

layout(location = 0) in vec2 fragTexCoord;
layout(location = 1) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

// Bilinear filtering done here from level 0: exact at one texel per pixel, so text drawn at its
// size is pixel for pixel the rasterised glyph. The sampler's own filtering (with anisotropy and
// mip levels) softens glyphs even there, and smaller mip levels mix neighbouring glyphs.
float Coverage(vec2 uv) {
    const ivec2 size = textureSize(glyphAtlas, 0);
    const vec2 texel = uv * vec2(size) - 0.5;
    const vec2 base = floor(texel);
    const vec2 weight = texel - base;
    const ivec2 first = ivec2(base);
    const ivec2 last = size - 1;
    float c00 = texelFetch(glyphAtlas, clamp(first, ivec2(0), last), 0).a;
    float c10 = texelFetch(glyphAtlas, clamp(first + ivec2(1, 0), ivec2(0), last), 0).a;
    float c01 = texelFetch(glyphAtlas, clamp(first + ivec2(0, 1), ivec2(0), last), 0).a;
    float c11 = texelFetch(glyphAtlas, clamp(first + ivec2(1, 1), ivec2(0), last), 0).a;
    return mix(mix(c00, c10, weight.x), mix(c01, c11, weight.x), weight.y);
}

void main() {
    outColor = vec4(fragColor.rgb, fragColor.a * Coverage(fragTexCoord));
}
