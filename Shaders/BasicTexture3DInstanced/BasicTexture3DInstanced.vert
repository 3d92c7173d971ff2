#version 450

layout(binding = 0) uniform Transformations {
    mat4 model;
    mat4 view;
    mat4 proj;
} transformations;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inNormal;
layout(location = 4) in vec3 inTangent;
// One MeshInstance per instance: its transform's columns, then its colour.
layout(location = 5) in mat4 inInstanceTransform;
layout(location = 9) in vec4 inInstanceColor;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec2 fragTexCoord;
layout(location = 2) out vec3 fragNormal;

void main() {
    // The drawable's transform applies on top of the instance's.
    mat4 model = transformations.model * inInstanceTransform;
    gl_Position = transformations.proj * transformations.view * model * vec4(inPosition, 1.0);
    fragColor = inColor * inInstanceColor;
    fragTexCoord = inTexCoord;
    // Unlit, but faces keep a slight orientation cue; the tangent is part of the vertex format
    // and goes unused here.
    fragNormal = mat3(model) * normalize(inNormal);
}
