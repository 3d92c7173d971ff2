#version 450

// A 3D surface material with a parameter block and two textures: the block takes binding 1,
// so the textures move to bindings 2 and 3.
layout(binding = 0) uniform Transformations {
    mat4 model;
    mat4 view;
    mat4 proj;
} transformations;

layout(binding = 1) uniform Parameters {
    vec4 tint;
} parameters;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inNormal;
layout(location = 4) in vec3 inTangent;

layout(location = 0) out vec2 fragTexCoord;
layout(location = 1) out vec4 fragTint;

void main() {
    gl_Position = transformations.proj * transformations.view * transformations.model *
                  vec4(inPosition, 1.0);
    fragTexCoord = inTexCoord;
    fragTint = parameters.tint * inColor;
}
