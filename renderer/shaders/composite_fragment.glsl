#version 300 es
// Presentation through the post-processing passes: the target's colour box-averaged when it is
// supersampled or else smoothed by FXAA (3.11, console variant) on world pixels, a glow around
// each light's flame, and the ambient occlusion blurred over 3 x 3 samples.
precision highp float;

uniform highp sampler2D color;      // unit 0: the target's picture
uniform highp sampler2D ao;         // unit 1: ambient occlusion, half size
uniform highp sampler2D view_depth; // unit 2: packed camera depth
uniform vec2 target_size;
uniform int supersample;
uniform int fxaa;
uniform float glow;                 // 0: none
uniform vec4 glow_position[32];     // camera-space flame position
uniform vec3 glow_color[32];
uniform int glow_count;
uniform float projection_distance;
uniform float pixel_scale;
uniform float extra_columns;
uniform float ao_strength;          // 0: no ambient occlusion
uniform vec2 ao_texel;              // 1 / the AO texture's size

in vec2 screen_uv;
layout(location = 0) out vec4 out_color;

float luma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

vec3 fxaa_color(vec2 uv)
{
    vec2 texel = 1.0 / target_size;
    vec3 nw = texture(color, uv + vec2(-0.5, -0.5) * texel).rgb;
    vec3 ne = texture(color, uv + vec2(0.5, -0.5) * texel).rgb;
    vec3 sw = texture(color, uv + vec2(-0.5, 0.5) * texel).rgb;
    vec3 se = texture(color, uv + vec2(0.5, 0.5) * texel).rgb;
    vec3 m = texture(color, uv).rgb;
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

float unpack_depth(vec4 p)
{
    return (p.r + p.g / 255.0 + p.b / 65025.0) * 65536.0;
}

void main()
{
    vec2 pixel = screen_uv * target_size;
    vec4 depth_here = texelFetch(view_depth, ivec2(clamp(pixel, vec2(0.0), target_size - 1.0)), 0);
    vec3 c;
    if (supersample >= 2) {
        int n = min(supersample, 4);
        c = vec3(0.0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                vec2 at = pixel + vec2(float(x), float(y)) - float(n - 1) * 0.5;
                c += texelFetch(color, ivec2(clamp(floor(at), vec2(0.0), target_size - 1.0)), 0).rgb;
            }
        c /= float(n * n);
    } else if (fxaa != 0 && depth_here.a > 0.75) {
        c = fxaa_color(screen_uv);
    } else {
        c = texture(color, screen_uv).rgb;
    }

    if (glow > 0.0 && (depth_here.a > 0.75 || depth_here.a < 0.25)) {
        vec3 sum = vec3(0.0);
        float height = 240.0 * pixel_scale;
        for (int i = 0; i < 32; ++i) {
            if (i >= glow_count)
                break;
            vec3 l = glow_position[i].xyz;
            if (l.z < 500.0)
                continue;
            vec2 logical = vec2(l.x * projection_distance / l.z + 160.0, l.y * projection_distance / l.z + 120.0);
            vec2 centre = vec2((logical.x + extra_columns) * pixel_scale, (240.0 - logical.y) * pixel_scale);
            float size = 350.0 * projection_distance / l.z * pixel_scale / height;
            vec2 delta = (pixel - centre) / height; // square units: height-normalised on both axes
            float d2 = dot(delta, delta) / (size * size);
            if (d2 > 9.0)
                continue;
            vec4 at_centre = texelFetch(view_depth, ivec2(clamp(centre, vec2(0.0), target_size - 1.0)), 0);
            float covered_by = unpack_depth(at_centre);
            if (at_centre.a > 0.0 && covered_by > 0.0 && covered_by < l.z - 400.0)
                continue;
            sum += glow_color[i] * (exp(-2.5 * d2) + 0.25 * exp(-0.45 * d2));
        }
        c += sum * glow;
    }

    if (ao_strength > 0.0) {
        float a = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                a += texture(ao, screen_uv + vec2(float(x), float(y)) * 1.5 * ao_texel).r;
        c *= mix(1.0, a / 9.0, ao_strength);
    }
    out_color = vec4(c, 1.0);
}
