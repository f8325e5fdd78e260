// Per-pixel lighting of the preview: passes the eye-space position and normal on, so that the
// fragment stage lights every pixel from the fixed-function light and material state.
#version 120

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    // User clip planes (the ground clip) test this position.
    gl_ClipVertex = eye;
    gl_Position = ftransform();
}
