#version 300 es
// Presentation through the post-processing passes: the target's colour box-averaged when it is
// supersampled or else smoothed by FXAA (3.11, console variant) on world pixels, a glow around
// each light's flame, and the ambient occlusion blurred over 3 x 3 samples. The renderer builds
// one variant per combination of passes in use (GV_COMPOSITE_VARIANT with GV_SUPERSAMPLE,
// GV_FXAA, GV_GLOW, GV_AO), so a frame runs only the code of its passes; without
// GV_COMPOSITE_VARIANT every pass is in and the uniforms choose.
precision highp float;
precision highp int;

#ifndef GV_COMPOSITE_VARIANT
#define GV_SUPERSAMPLE 1
#define GV_FXAA 1
#define GV_GLOW 1
#define GV_AO 1
#endif

uniform highp sampler2D color;      // unit 0: the target's picture
uniform highp sampler2D ao;         // unit 1: ambient occlusion, half size
uniform highp sampler2D view_depth; // unit 2: packed camera depth, nearest
uniform vec2 target_size;
uniform int supersample;
uniform int fxaa;
uniform float glow;                 // 0: none
uniform vec4 glow_shape[32];        // flame centre in target pixels, 1 / size², camera depth
uniform vec3 glow_color[32];
uniform float ao_strength;          // 0: no ambient occlusion
uniform vec2 ao_texel;              // 1 / the AO texture's size

in vec2 screen_uv;
#ifdef GV_GLOW
flat in uint glow_flames;           // bit i: flame i may glow over this strip and is not covered
#endif
layout(location = 0) out vec4 out_color;

#ifdef GV_FXAA
float luma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// m: the plain sample at uv, taken by the caller.
vec3 fxaa_color(vec2 uv, vec3 m)
{
    vec2 texel = 1.0 / target_size;
    vec3 nw = texture(color, uv + vec2(-0.5, -0.5) * texel).rgb;
    vec3 ne = texture(color, uv + vec2(0.5, -0.5) * texel).rgb;
    vec3 sw = texture(color, uv + vec2(-0.5, 0.5) * texel).rgb;
    vec3 se = texture(color, uv + vec2(0.5, 0.5) * texel).rgb;
    float l_nw = luma(nw), l_ne = luma(ne), l_sw = luma(sw), l_se = luma(se), l_m = luma(m);
    float l_min = min(l_m, min(min(l_nw, l_ne), min(l_sw, l_se)));
    float l_max = max(l_m, max(max(l_nw, l_ne), max(l_sw, l_se)));
    vec2 dir = vec2(-((l_nw + l_ne) - (l_sw + l_se)), (l_nw + l_sw) - (l_ne + l_se));
    float reduce = max((l_nw + l_ne + l_sw + l_se) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * texel;
    vec3 a = 0.5 * (texture(color, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(color, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(color, uv - dir * 0.5).rgb + texture(color, uv + dir * 0.5).rgb);
    float l_b = luma(b);
    return l_b < l_min || l_b > l_max ? a : b;
}
#endif

void main()
{
    vec2 pixel = screen_uv * target_size;
    // The view depth texel the pixel lies in (what nearest filtering would read).
    vec4 depth_here = texelFetch(view_depth, ivec2(min(pixel, target_size - 1.0)), 0);
    vec3 c;
#ifdef GV_SUPERSAMPLE
    if (supersample >= 2) {
        int n = min(supersample, 4);
        c = vec3(0.0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                vec2 at = pixel + vec2(float(x), float(y)) - float(n - 1) * 0.5;
                c += texelFetch(color, ivec2(clamp(floor(at), vec2(0.0), target_size - 1.0)), 0).rgb;
            }
        c /= float(n * n);
    } else
#endif
    {
        c = texture(color, screen_uv).rgb;
#ifdef GV_FXAA
        if (fxaa != 0 && depth_here.a > 0.75)
            c = fxaa_color(screen_uv, c);
#endif
    }

#ifdef GV_GLOW
    if (glow > 0.0 && (depth_here.a > 0.75 || depth_here.a < 0.25)) {
        vec3 sum = vec3(0.0);
        float height = target_size.y;
        // Only the strip's flames, in order: the others add nothing at any of its pixels.
        for (uint m = glow_flames; m != 0u; m &= m - 1u) {
            // The lowest flame left: its bit alone, as a float, has the flame's number as exponent.
            int i = int(floatBitsToUint(float(m & (~m + 1u))) >> 23) - 127;
            vec4 shape = glow_shape[i];
            vec2 delta = (pixel - shape.xy) / height; // square units: height-normalised on both axes
            float d2 = dot(delta, delta) * shape.z;
            if (d2 <= 9.0)
                sum += glow_color[i] * (exp(-2.5 * d2) + 0.25 * exp(-0.45 * d2));
        }
        c += sum * glow;
    }
#endif

#ifdef GV_AO
    if (ao_strength > 0.0) {
        float a = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                a += texture(ao, screen_uv + vec2(float(x), float(y)) * 1.5 * ao_texel).r;
        c *= mix(1.0, a / 9.0, ao_strength);
    }
#endif
    out_color = vec4(c, 1.0);
}
