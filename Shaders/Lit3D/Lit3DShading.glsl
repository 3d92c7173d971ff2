// Per-pixel Blinn-Phong shared by the lit materials' fragment shaders.
//
// No branches: llvmpipe runs a fragment shader with control flow several times slower, even on
// a uniform condition. A light that is off has zero colour and adds nothing.

const int kMaxPointLights = 8;

// How many point lights the pipeline shades: the engine specialises it to the scene's count,
// so the loop unrolls to exactly the lights there are.
layout(constant_id = 0) const int kPointLightCount = kMaxPointLights;

layout(binding = 2) uniform Lighting {
    vec4 ambient;
    // xyz: the direction light travels, normalised.
    vec4 directionalDirection;
    // rgb: colour times intensity.
    vec4 directionalColor;
    // xyz: position, w: range.
    vec4 pointPositions[kMaxPointLights];
    // rgb: colour times intensity (zero for a light that reaches nothing), w: 1 / range^2.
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

// Diffuse by the angle to the light, a highlight around the half vector where the light falls;
// summed over the lights and applied to the base colour once.
void AddLight(vec3 normal, vec3 toEye, vec3 toLight, vec3 radiance, inout vec3 diffuseLight,
              inout vec3 specularLight) {
    float diffuse = max(dot(normal, toLight), 0.0);
    vec3 halfVector = normalize(toLight + toEye);
    float highlight =
        pow(max(dot(normal, halfVector), 1e-4), fragSpecular.x) * step(1e-6, diffuse);
    diffuseLight += radiance * diffuse;
    specularLight += radiance * highlight;
}

void main() {
    // Texels come from sRGB images already linear, and the target encodes to sRGB again.
    vec4 base = texture(baseColorTexture, fragTexCoord) * fragColor;
    vec3 normal = normalize(fragWorldNormal);
    vec3 toEye = normalize(fragCameraPosition - fragWorldPosition);
    vec3 diffuseLight = lighting.ambient.rgb;
    vec3 specularLight = vec3(0.0);
    AddLight(normal, toEye, -lighting.directionalDirection.xyz, lighting.directionalColor.rgb,
             diffuseLight, specularLight);
    for (int i = 0; i < kPointLightCount; ++i) {
        vec3 toLight = lighting.pointPositions[i].xyz - fragWorldPosition;
        float distanceSquared = dot(toLight, toLight);
        // Full at the light, fading smoothly to zero at its range.
        float fade = max(1.0 - distanceSquared * lighting.pointColors[i].w, 0.0);
        AddLight(normal, toEye, toLight * inversesqrt(max(distanceSquared, 1e-12)),
                 lighting.pointColors[i].rgb * (fade * fade), diffuseLight, specularLight);
    }
    outColor = vec4(base.rgb * diffuseLight + fragSpecular.y * specularLight, base.a);
}
