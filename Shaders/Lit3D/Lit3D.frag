#version 450

const int kMaxPointLights = 8;

layout(binding = 2) uniform Lighting {
    vec4 ambient;
    vec4 directionalDirection;
    vec4 directionalColor;
    vec4 pointPositions[kMaxPointLights];
    vec4 pointColors[kMaxPointLights];
    ivec4 counts;
} lighting;

layout(binding = 3) uniform sampler2D baseColorTexture;

layout(location = 0) in vec4 fragColor;
layout(location = 1) in vec2 fragTexCoord;
layout(location = 2) in vec3 fragWorldNormal;
layout(location = 3) in vec3 fragWorldPosition;
layout(location = 4) flat in vec3 fragCameraPosition;
layout(location = 5) flat in vec2 fragSpecular;

layout(location = 0) out vec4 outColor;

// Blinn-Phong: diffuse by the angle to the light, a highlight around the half vector.
vec3 Shade(vec3 base, vec3 normal, vec3 toEye, vec3 toLight, vec3 radiance) {
    float diffuse = max(dot(normal, toLight), 0.0);
    vec3 halfVector = normalize(toLight + toEye);
    float highlight = diffuse > 0.0 ? pow(max(dot(normal, halfVector), 0.0), fragSpecular.x) : 0.0;
    return (base * diffuse + vec3(fragSpecular.y * highlight)) * radiance;
}

vec3 PointLightShade(int i, vec3 base, vec3 normal, vec3 toEye) {
    vec3 toLight = lighting.pointPositions[i].xyz - fragWorldPosition;
    float range = lighting.pointPositions[i].w;
    float distance = length(toLight);
    if (distance >= range || distance <= 0.0) {
        return vec3(0.0);
    }
    // Full at the light, fading smoothly to zero at its range.
    float fade = 1.0 - (distance * distance) / (range * range);
    return Shade(base, normal, toEye, toLight / distance, lighting.pointColors[i].rgb * fade * fade);
}

void main() {
    // Texels come from sRGB images already linear, and the target encodes to sRGB again.
    vec4 base = texture(baseColorTexture, fragTexCoord) * fragColor;
    vec3 normal = normalize(fragWorldNormal);
    vec3 toEye = normalize(fragCameraPosition - fragWorldPosition);
    vec3 color = lighting.ambient.rgb * base.rgb;
    if (any(greaterThan(lighting.directionalColor.rgb, vec3(0.0)))) {
        color += Shade(base.rgb, normal, toEye, -lighting.directionalDirection.xyz,
                       lighting.directionalColor.rgb);
    }
    // A constant bound, so the loop unrolls: llvmpipe runs a loop of a dynamic bound far slower.
    for (int i = 0; i < kMaxPointLights; ++i) {
        if (i < lighting.counts.x) {
            color += PointLightShade(i, base.rgb, normal, toEye);
        }
    }
    outColor = vec4(color, base.a);
}
