#version 450

layout(binding = 0) uniform Transformations {
    mat4 model;
    mat4 view;
    mat4 proj;
} transformations;

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec2 fragTexCoord;
layout(location = 1) out vec4 fragColor;

void main() {
    gl_Position = transformations.proj * transformations.view * transformations.model *
                  vec4(inPosition, 0.0, 1.0);
    // The 2D camera has +Y up while Vulkan's clip space has +Y down.
    gl_Position.y = -gl_Position.y;
    fragTexCoord = inTexCoord;
    fragColor = inColor;
}
