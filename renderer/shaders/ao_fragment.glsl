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

// Sampled at the texel's centre (nearest filtering) rather than fetched: the same texel, and a
// much cheaper lookup on some drivers.
vec4 depth_at(vec2 pixel)
{
    return texture(view_depth, (floor(clamp(pixel, vec2(0.0), target_size - 1.0)) + 0.5) / target_size);
}

// Camera position of the surface drawn at a target pixel, for depth z.
vec3 camera_at(vec2 pixel, float z)
{
    float x = pixel.x / pixel_scale - extra_columns;
    float y = 240.0 - pixel.y / pixel_scale;
    return vec3((x - 160.0) * z / projection_distance, (y - 120.0) * z / projection_distance, z);
}

float occlusion()
{
    vec2 pixel = screen_uv * target_size;
    vec4 here = depth_at(pixel);
    float z = here.a > 0.75 ? unpack_depth(here) : 0.0;
    if (z <= 1.0)
        return 1.0;
    vec3 p = camera_at(pixel, z);
    vec2 texel = target_size / ao_size;
    vec2 right_pixel = pixel + vec2(texel.x, 0.0), up_pixel = pixel + vec2(0.0, texel.y);
    vec4 right_depth = depth_at(right_pixel), up_depth = depth_at(up_pixel);
    if (right_depth.a < 0.75 || up_depth.a < 0.75)
        return 1.0;
    vec3 pr = camera_at(right_pixel, unpack_depth(right_depth));
    vec3 pu = camera_at(up_pixel, unpack_depth(up_depth));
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
    // The samples turn by the golden angle: the direction of sample i is that of sample 0
    // turned i times, so the pixel takes one sine and cosine rather than twelve.
    float turn = 6.28318531 * noise;
    vec2 around = vec2(cos(turn), sin(turn));
    const vec2 golden = vec2(-0.7373667, 0.67549268); // cos, sin of 2.39996
    float sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        float f = (float(i) + 0.5) / 12.0;
        float r = sqrt(f);
        vec3 dir = (t * around.x + b * around.y) * r + n * sqrt(1.0 - f);
        around = vec2(around.x * golden.x - around.y * golden.y, around.y * golden.x + around.x * golden.y);
        vec3 s = p + dir * radius * mix(0.2, 1.0, fract(7.0 * f + noise));
        if (s.z < 16.0)
            continue;
        vec2 logical = vec2(s.x * projection_distance / s.z + 160.0, s.y * projection_distance / s.z + 120.0);
        vec2 at = vec2((logical.x + extra_columns) * pixel_scale, (240.0 - logical.y) * pixel_scale);
        if (at.x < 0.0 || at.y < 0.0 || at.x >= target_size.x || at.y >= target_size.y)
            continue;
        vec4 there = depth_at(at);
        if (there.a < 0.75)
            continue;
        float q = unpack_depth(there);
        sum += (q < s.z - 56.0 ? 1.0 : 0.0) * smoothstep(0.0, 1.0, radius / max(abs(z - q), 1.0));
    }
    return 1.0 - sum / 12.0;
}

void main()
{
    out_ao = vec4(vec3(occlusion()), 1.0);
}
