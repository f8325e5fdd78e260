// Per-pixel lighting of the preview from the fixed-function state: the front and back
// materials, the light model's ambient light and the eight lights. lightEnabled[i] says how
// light i is set up: 0 off, 1 infinite (directional), 2 spot or point. textAvailable is 1 while
// a texture is bound; the texture then modulates the lit colour.
//
// Where the program is built for one set of lights, LIGHT_KINDS is defined and LIGHT0 to LIGHT7
// give each light's kind at compile time: only the lights that are on are computed, without
// the per-light tests. TEXTURED (a texture is bound) and SPECULAR (the material may have
// highlights) are then fixed too, and EYE_POSITION says whether the eye position is needed (for
// highlights or a spot or point light).
#version 120

#ifndef LIGHT_KINDS
#define TEXTURED 1
#define SPECULAR 1
#define EYE_POSITION 1
uniform int lightEnabled[8];
uniform int textAvailable;
#endif
#if TEXTURED
uniform sampler2D texture0;
#endif

#if EYE_POSITION
varying vec3 eyePosition;
#endif
varying vec3 eyeNormal;

// Light i's share of the colour, for a light of the kind (1 or 2).
vec4 LitBy(int i, int kind, vec3 n, vec3 toEye, bool front, float shininess)
{
    vec3 toLight;
    float attenuation = 1.0;
    if (kind == 1) {
        toLight = normalize(gl_LightSource[i].position.xyz);
    }
#if EYE_POSITION
    else {
        vec3 d = gl_LightSource[i].position.xyz - eyePosition;
        float distance = length(d);
        toLight = d / max(distance, 1e-6);
        attenuation = 1.0 / (gl_LightSource[i].constantAttenuation +
                             gl_LightSource[i].linearAttenuation * distance +
                             gl_LightSource[i].quadraticAttenuation * distance * distance);
        if (gl_LightSource[i].spotCutoff <= 90.0) {
            float spot = dot(-toLight, normalize(gl_LightSource[i].spotDirection));
            attenuation *= spot < gl_LightSource[i].spotCosCutoff ? 0.0 : pow(spot, gl_LightSource[i].spotExponent);
        }
    }
#endif
    vec4 ambient = front ? gl_FrontLightProduct[i].ambient : gl_BackLightProduct[i].ambient;
    vec4 diffuse = front ? gl_FrontLightProduct[i].diffuse : gl_BackLightProduct[i].diffuse;
    float lambert = max(dot(n, toLight), 0.0);
    vec4 lit = ambient + diffuse * lambert;
#if SPECULAR
    vec4 specular = front ? gl_FrontLightProduct[i].specular : gl_BackLightProduct[i].specular;
    if (lambert > 0.0)
        lit += specular * pow(max(dot(n, normalize(toLight + toEye)), 0.0), shininess);
#endif
    return attenuation * lit;
}

void main()
{
    vec3 n = normalize(eyeNormal);
    if (!gl_FrontFacing)
        n = -n;
#if SPECULAR
    vec3 toEye = normalize(-eyePosition);
    float shininess = gl_FrontFacing ? gl_FrontMaterial.shininess : gl_BackMaterial.shininess;
#else
    vec3 toEye = vec3(0.0);
    float shininess = 0.0;
#endif
    bool front = gl_FrontFacing;
    vec4 color = front ? gl_FrontLightModelProduct.sceneColor : gl_BackLightModelProduct.sceneColor;
#ifdef LIGHT_KINDS
#if LIGHT0 != 0
    color += LitBy(0, LIGHT0, n, toEye, front, shininess);
#endif
#if LIGHT1 != 0
    color += LitBy(1, LIGHT1, n, toEye, front, shininess);
#endif
#if LIGHT2 != 0
    color += LitBy(2, LIGHT2, n, toEye, front, shininess);
#endif
#if LIGHT3 != 0
    color += LitBy(3, LIGHT3, n, toEye, front, shininess);
#endif
#if LIGHT4 != 0
    color += LitBy(4, LIGHT4, n, toEye, front, shininess);
#endif
#if LIGHT5 != 0
    color += LitBy(5, LIGHT5, n, toEye, front, shininess);
#endif
#if LIGHT6 != 0
    color += LitBy(6, LIGHT6, n, toEye, front, shininess);
#endif
#if LIGHT7 != 0
    color += LitBy(7, LIGHT7, n, toEye, front, shininess);
#endif
#else
    for (int i = 0; i < 8; ++i)
        if (lightEnabled[i] != 0)
            color += LitBy(i, lightEnabled[i], n, toEye, front, shininess);
#endif
    color = clamp(color, 0.0, 1.0);
    color.a = front ? gl_FrontMaterial.diffuse.a : gl_BackMaterial.diffuse.a;
#if TEXTURED
#ifndef LIGHT_KINDS
    if (textAvailable != 0)
#endif
        color *= texture2D(texture0, gl_TexCoord[0].st);
#endif
    gl_FragColor = color;
}
