#version 450

layout(binding = 0) uniform Transformations {
    mat4 model;
    mat4 view;
    mat4 proj;
} transformations;

// The material's parameters: floats first, then vec4s, as Material packs them.
layout(binding = 1) uniform Parameters {
    float shininess;
    float specular;
    vec4 baseColor;
} parameters;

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
layout(location = 2) out vec3 fragWorldNormal;
layout(location = 3) out vec3 fragWorldPosition;
layout(location = 4) flat out vec3 fragCameraPosition;
layout(location = 5) flat out vec2 fragSpecular;

void main() {
    // The drawable's transform applies on top of the instance's.
    mat4 model = transformations.model * inInstanceTransform;
    vec4 world = model * vec4(inPosition, 1.0);
    gl_Position = transformations.proj * transformations.view * world;
    fragColor = inColor * parameters.baseColor * inInstanceColor;
    fragTexCoord = inTexCoord;
    // The inverse transpose keeps normals upright under non-uniform scale.
    fragWorldNormal = transpose(inverse(mat3(model))) * inNormal;
    fragWorldPosition = world.xyz;
    // The view is a rotation and a translation: the camera sits at -R^T t.
    mat3 rotation = mat3(transformations.view);
    fragCameraPosition = -(transpose(rotation) * transformations.view[3].xyz);
    fragSpecular = vec2(parameters.shininess, parameters.specular);
}
