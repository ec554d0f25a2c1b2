#version 300 es
// Ambient occlusion at half the target's size: for each pixel, twelve samples of a hemisphere
// of radius 700 around its camera-space position (from the packed view depth) are tested against
// the depth drawn where they project. 1 is unoccluded.
precision highp float;

uniform highp sampler2D view_depth; // unit 0: packed camera depth; alpha 1 world, 0.5 flat, 0 none
uniform vec2 target_size;           // the target in pixels
uniform vec2 ao_size;               // this pass's texture in pixels
uniform float pixel_scale;
uniform float extra_columns;
uniform float projection_distance;

in vec2 screen_uv;
layout(location = 0) out vec4 out_ao;

const float radius = 700.0;

float unpack_depth(vec4 p)
{
    return (p.r + p.g / 255.0 + p.b / 65025.0) * 65536.0;
}

// The texel a target pixel lies in (clamped to the target).
vec4 depth_at(vec2 pixel)
{
    return texelFetch(view_depth, ivec2(clamp(pixel, vec2(0.0), target_size - 1.0)), 0);
}

// Camera position of the surface drawn at a target pixel, for depth z (the divisions by the
// scale and the projection distance as multiplications by their reciprocals, taken once).
vec3 camera_at(vec2 pixel, float z, float inverse_scale, float inverse_distance)
{
    float x = pixel.x * inverse_scale - extra_columns;
    float y = 240.0 - pixel.y * inverse_scale;
    float along = z * inverse_distance;
    return vec3((x - 160.0) * along, (y - 120.0) * along, z);
}

float occlusion()
{
    vec2 pixel = screen_uv * target_size;
    vec4 here = depth_at(pixel);
    float z = here.a > 0.75 ? unpack_depth(here) : 0.0;
    if (z <= 1.0)
        return 1.0;
    float inverse_scale = 1.0 / pixel_scale, inverse_distance = 1.0 / projection_distance;
    vec3 p = camera_at(pixel, z, inverse_scale, inverse_distance);
    vec2 texel = target_size / ao_size;
    vec2 right_pixel = pixel + vec2(texel.x, 0.0), up_pixel = pixel + vec2(0.0, texel.y);
    vec4 right_depth = depth_at(right_pixel), up_depth = depth_at(up_pixel);
    if (right_depth.a < 0.75 || up_depth.a < 0.75)
        return 1.0;
    vec3 pr = camera_at(right_pixel, unpack_depth(right_depth), inverse_scale, inverse_distance);
    vec3 pu = camera_at(up_pixel, unpack_depth(up_depth), inverse_scale, inverse_distance);
    vec3 n = cross(pr - p, pu - p);
    float n_length = length(n);
    if (n_length <= 1e-6)
        return 1.0;
    n /= n_length;
    if (dot(n, p) > 0.0)
        n = -n;
    vec3 t = abs(n.y) >= 0.9 ? normalize(cross(n, vec3(1.0, 0.0, 0.0))) : normalize(cross(n, vec3(0.0, 1.0, 0.0)));
    vec3 b = cross(n, t);
    float noise = fract(52.9829189 * fract(0.06711056 * gl_FragCoord.x + 0.00583715 * gl_FragCoord.y));
    float turn = 6.28318531 * noise;
    float turn_cos = cos(turn), turn_sin = sin(turn);
    // Camera space to target pixels times depth: a point s is drawn at S.xy / S.z for
    // S = to_screen * s, so each sample is a sum of the pixel's and its frame's images, taken once.
    float h = projection_distance * pixel_scale;
    mat3 to_screen = mat3(h, 0.0, 0.0, 0.0, -h, 0.0, (160.0 + extra_columns) * pixel_scale, 120.0 * pixel_scale, 1.0);
    vec3 p_screen = to_screen * p;
    vec3 t_screen = to_screen * (t * radius), b_screen = to_screen * (b * radius), n_screen = to_screen * (n * radius);
    float sum = 0.0;
    // Sample I of twelve: f = (I + 0.5) / 12 at angle 2.39996 I + 2 pi noise, r = sqrt(f), out
    // along the normal by sqrt(1 - f), all of it scaled by mix(0.2, 1, fract(7 f + noise)) of the
    // radius. Written out twelve times so that everything of I alone is a constant.
#define GV_AO_SAMPLE(I)                                                                         \
    {                                                                                           \
        const float f = (float(I) + 0.5) / 12.0;                                                \
        const float angle = 2.39996 * float(I);                                                 \
        float k = mix(0.2, 1.0, fract(7.0 * f + noise));                                        \
        float rk = sqrt(f) * k;                                                                 \
        float across = (cos(angle) * turn_cos - sin(angle) * turn_sin) * rk;                    \
        float up = (sin(angle) * turn_cos + cos(angle) * turn_sin) * rk;                        \
        vec3 s = p_screen + t_screen * across + b_screen * up + n_screen * (sqrt(1.0 - f) * k); \
        vec2 at = s.xy * (1.0 / max(s.z, 16.0));                                                \
        vec4 there = depth_at(at);                                                              \
        float q = unpack_depth(there);                                                          \
        bool counts = s.z >= 16.0 && at.x >= 0.0 && at.y >= 0.0 && at.x < target_size.x        \
                      && at.y < target_size.y && there.a >= 0.75 && q < s.z - 56.0;             \
        sum += counts ? smoothstep(0.0, 1.0, radius / max(abs(z - q), 1.0)) : 0.0;              \
    }
    GV_AO_SAMPLE(0) GV_AO_SAMPLE(1) GV_AO_SAMPLE(2) GV_AO_SAMPLE(3) GV_AO_SAMPLE(4) GV_AO_SAMPLE(5)
    GV_AO_SAMPLE(6) GV_AO_SAMPLE(7) GV_AO_SAMPLE(8) GV_AO_SAMPLE(9) GV_AO_SAMPLE(10) GV_AO_SAMPLE(11)
    return 1.0 - sum / 12.0;
}

void main()
{
    out_ao = vec4(vec3(occlusion()), 1.0);
}
