#version 450

layout(binding = 0) uniform Transformations {
    mat4 model;
    mat4 view;
    mat4 proj;
} transformations;

// Colour, normal and tangent are part of the surface vertex format; this material reads only the
// position and the texture coordinates.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inNormal;
layout(location = 4) in vec3 inTangent;

layout(location = 0) out vec2 fragTexCoord;

void main() {
    gl_Position = transformations.proj * transformations.view * transformations.model *
                  vec4(inPosition, 1.0);
    fragTexCoord = inTexCoord;
}
