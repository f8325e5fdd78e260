// Per-pixel lighting of the preview: passes the eye-space position and normal on, so that the
// fragment stage lights every pixel from the fixed-function light and material state.
// A program built for one set of lights defines TEXTURED and EYE_POSITION: without them the
// texture coordinates and the eye position are not passed on.
#version 120

#ifndef LIGHT_KINDS
#define TEXTURED 1
#define EYE_POSITION 1
#endif

#if EYE_POSITION
varying vec3 eyePosition;
#endif
varying vec3 eyeNormal;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
#if EYE_POSITION
    eyePosition = eye.xyz;
#endif
    eyeNormal = gl_NormalMatrix * gl_Normal;
#if TEXTURED
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
#endif
    // User clip planes (the ground clip) test this position.
    gl_ClipVertex = eye;
    gl_Position = ftransform();
}
