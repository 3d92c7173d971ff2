#version 450
#extension GL_GOOGLE_include_directive : require

// The lighting is shared with "Lit3DInstanced".
#include "Lit3DShading.glsl"
