#version 300 es
// Face pass, fragment stage. The console path works in the graphics chip's integers: a 5-bit
// texel modulated by an 8-bit tint, the 4 x 4 ordered dither on the 320 x 240 grid, truncation
// to 15-bit colour and the four semi-transparency modes against the picture drawn so far
// (read from the framebuffer where the driver can, else from `backdrop`, a copy of it). The
// true-colour path computes the same terms in floating point. The host compiles one variant per
// look by prepending defines: GV_TRUE_COLOR, GV_TEXTURE_FILTER (1 bilinear, 2 three-point),
// GV_LIGHTS (the dynamic point lights added to world surfaces, with GV_SHADOW_LOOP when lights
// have shadow cubes, GV_GRID_CLASSES when the others meet the wall grid through its cells sorted
// per light, and GV_GRID_WALK when some cells are left for the walk), GV_OPAQUE (opaque faces only:
// no blending code), GV_WORLD_TEXTURED (only faces textured with the tint, in front of the camera:
// no tests of the face's kind) and, for semi-transparent faces where the driver offers it,
// GV_FRAMEBUFFER_FETCH. Without GV_LIGHTS a variant is the plain
// face shading, unchanged.
precision highp float;
precision highp int;

uniform highp sampler2D pages;          // unit 0: the pages in use, rows of 8 slots, nearest
uniform highp sampler2D backdrop;       // unit 1: the target under a semi-transparent triangle
uniform highp sampler2D pages_filtered; // unit 2: the same pages, bilinear, alpha 1 where a
                                        // texel is not transparent
uniform float inverse_pixel_scale;

#ifndef GV_TEXTURE_FILTER
#define GV_TEXTURE_FILTER 0
#endif

in vec2 frag_uv;
in vec4 frag_tint;
in vec3 frag_camera;
flat in ivec4 frag_texel_bounds;  // the face's texel rectangle: smallest x, y, largest x, y
flat in ivec4 frag_state;         // page slot, texture mode (0 untextured, 1 modulated, 2 raw),
                                  // dither, blend mode (0 opaque, 1 average, 2 add, 3 subtract,
                                  // 4 add a quarter)

#ifdef GV_FRAMEBUFFER_FETCH
layout(location = 0) inout vec4 out_color;
#else
layout(location = 0) out vec4 out_color;
#endif
layout(location = 1) out vec4 out_view_depth;

const vec2 page_size = vec2(256.0);
uniform vec2 atlas_size;          // the page atlas in texels: 2048 by 256 times a power of two

// The slot's corner in the atlas, in texels.
vec2 slot_origin()
{
    return vec2(float(frag_state.x & 7), float(frag_state.x >> 3)) * page_size;
}

// Sampling at texel centres rather than texelFetch: the same texels, and much faster on some
// drivers.
vec4 page_texel(ivec2 texel)
{
    return texture(pages, (slot_origin() + vec2(texel) + 0.5) / atlas_size);
}

// The console's ordered dither (-4, 0, -3, 1 / 2, -2, 3, -1 / -3, 1, -4, 0 / 3, -1, 2, -2) by
// row from the top, each entry + 4 in a nibble: rows 0 and 1 in one word, rows 2 and 3 in the
// other (arithmetic rather than an array, which some drivers index slowly).
int dither_value(int row, int column)
{
    uint rows = row < 2 ? 0x37265140u : 0x26374051u;
    return int((rows >> uint((row & 1) * 16 + column * 4)) & 15u) - 4;
}

vec4 packed_depth(float z)
{
    float d = clamp(z / 65536.0, 0.0, 0.9999);
    vec3 e = fract(d * vec3(1.0, 255.0, 65025.0));
    e.x -= e.y / 255.0;
    e.y -= e.z / 255.0;
    return vec4(e, 1.0);
}

// The four texels around the sample point, kept inside the face's own texel rectangle because
// a texture page packs unrelated images side by side. Transparent texels do not contribute.
vec3 filtered_color(vec3 nearest)
{
    vec2 size = page_size;
    vec2 pos = frag_uv * size - 0.5;
    ivec2 lo = frag_texel_bounds.xy;
    ivec2 hi = frag_texel_bounds.zw;
#if GV_TEXTURE_FILTER == 1
    // Clamping the sample point to the rectangle's texel centres reads the same four texels as
    // clamping each of them. Transparent texels are black, so the sampler's bilinear sum leaves
    // them out; dividing by the bilinear sum of the opaque flags gives them weight 0.
    vec4 sum = texture(pages_filtered, (slot_origin() + clamp(pos, vec2(lo), vec2(hi)) + 0.5) / atlas_size);
    return sum.a > 0.01 ? sum.rgb / sum.a : nearest;
#else
    vec2 base = floor(pos);
    vec2 f = pos - base;
    ivec2 b = ivec2(base);
    vec4 t00 = page_texel(clamp(b, lo, hi));
    vec4 t10 = page_texel(clamp(b + ivec2(1, 0), lo, hi));
    vec4 t01 = page_texel(clamp(b + ivec2(0, 1), lo, hi));
    vec4 t11 = page_texel(clamp(b + ivec2(1, 1), lo, hi));
    // Three-point: the triangle of texels the sample point falls in.
    vec4 weights;
    if (f.x + f.y < 1.0)
        weights = vec4(1.0 - f.x - f.y, f.x, f.y, 0.0);
    else
        weights = vec4(0.0, 1.0 - f.y, 1.0 - f.x, f.x + f.y - 1.0);
    weights *= vec4(t00.a > 0.0, t10.a > 0.0, t01.a > 0.0, t11.a > 0.0);
    float total = weights.x + weights.y + weights.z + weights.w;
    if (total <= 0.0)
        return nearest;
    return (t00.rgb * weights.x + t10.rgb * weights.y + t01.rgb * weights.z + t11.rgb * weights.w) / total;
#endif
}

vec3 background()
{
#ifdef GV_FRAMEBUFFER_FETCH
    return out_color.rgb;
#else
    return texelFetch(backdrop, ivec2(gl_FragCoord.xy), 0).rgb;
#endif
}

#ifdef GV_LIGHTS
// Dynamic lights in camera space, nearest first: position and radius, colour and the distance
// within which a light's own fitting casts no shadow.
uniform vec4 light_position_radius[32];
uniform vec4 light_color_exclusion[32];
flat in uint frag_lights;         // the lights that reach the triangle (bit i: light i)
uniform int light_count;
uniform int shadow_count;         // the first lights with a cube of the shadow atlas
uniform float shadow_strength;
uniform highp sampler2D occluders;     // unit 3: the wall grid, one texel per cell
uniform highp sampler2DShadow shadow_atlas; // unit 4: six 1024-texel faces per shadowed light
const vec2 shadow_atlas_size = vec2(6144.0, 4096.0);
uniform vec2 occluder_size;       // columns, rows
uniform float occluder_tile;      // world units per cell
uniform mat3 camera_to_world;     // camera-space direction to world
uniform vec3 camera_world;        // the camera in world units

const float shadow_range = 12000.0;

#ifdef GV_GRID_CLASSES
// The wall grid around each light without a shadow cube, sorted by the renderer for every cell of
// a 16 x 16 window: 0 every surface point of the cell is lit, 1 every one is blocked, 0.5 its
// pixels walk. Light i's window is rows 16 i to 16 i + 15; `light_window` is its first cell.
uniform highp sampler2D light_classes; // unit 5
uniform ivec2 light_window[32];

// Light i's answer for the cell of a surface point; cells outside the window walk.
float grid_class(int i, ivec2 cell)
{
    ivec2 local = cell - light_window[i];
    bool inside = all(lessThan(uvec2(local), uvec2(16u)));
    float answer = texelFetch(light_classes, clamp(local, 0, 15) + ivec2(0, 16 * i), 0).r;
    return inside ? answer : 0.5;
}
#endif

// Whether a wall of the grid stands between a light (world x, z) and a surface point (world x, z
// divided by the tile).
bool grid_blocked(vec2 light, vec2 b)
{
    if (occluder_tile <= 0.0)
        return false;
    vec2 a = light / occluder_tile;
    ivec2 cell = ivec2(floor(a));
    ivec2 end = ivec2(floor(b));
    ivec2 light_cell = cell;
    vec2 d = b - a;
    ivec2 step_dir = ivec2(sign(d));
    vec2 inv = vec2(abs(d.x) > 1e-6 ? 1.0 / abs(d.x) : 1e30, abs(d.y) > 1e-6 ? 1.0 / abs(d.y) : 1e30);
    vec2 next = vec2(d.x >= 0.0 ? floor(a.x) + 1.0 - a.x : a.x - floor(a.x),
                     d.y >= 0.0 ? floor(a.y) + 1.0 - a.y : a.y - floor(a.y)) * inv;
    float shrink = 250.0 / occluder_tile;
    for (int s = 0; s < 32; ++s) {
        if (cell == end)
            return false;
        if (next.x < next.y) {
            cell.x += step_dir.x;
            next.x += inv.x;
        } else {
            cell.y += step_dir.y;
            next.y += inv.y;
        }
        if (cell == end)
            return false;
        ivec2 near_light = abs(cell - light_cell);
        if (near_light.x <= 1 && near_light.y <= 1)
            continue;
        bool outside = cell.x < 0 || cell.y < 0 || float(cell.x) >= occluder_size.x || float(cell.y) >= occluder_size.y;
        if (!outside && texelFetch(occluders, cell, 0).r < 0.5)
            continue;
        // The segment against the cell's square shrunk on every side (slab test).
        vec2 lo = vec2(cell) + shrink, hi = vec2(cell + 1) - shrink;
        vec2 t0 = (lo - a) / d, t1 = (hi - a) / d;
        vec2 tmin = min(t0, t1), tmax = max(t0, t1);
        if (abs(d.x) <= 1e-6) {
            tmin.x = a.x > lo.x && a.x < hi.x ? -1e30 : 1e30;
            tmax.x = 1e30;
        }
        if (abs(d.y) <= 1e-6) {
            tmin.y = a.y > lo.y && a.y < hi.y ? -1e30 : 1e30;
            tmax.y = 1e30;
        }
        float enter = max(max(tmin.x, tmin.y), 0.0), leave = min(min(tmax.x, tmax.y), 1.0);
        if (enter <= leave)
            return true;
    }
    return false;
}

// How much of a point the light sees, from its cube of the shadow atlas; v runs from the light
// to the point. The atlas is read through a comparing, bilinear sampler: it compares the four
// texels around the sample point with the reference and mixes the four answers bilinearly. The
// texel coordinates stay at least 1.5 texels inside the face, so all four lie in its square.
float shadow_visibility(int i, vec3 v)
{
    vec3 m = abs(v);
    vec3 side = vec3(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0, v.z >= 0.0 ? 1.0 : -1.0);
    // The face of the largest component (ties: x before y before z) and v in its basis.
    bool on_x = m.x >= m.y && m.x >= m.z;
    bool on_y = !on_x && m.y >= m.z;
    vec3 local = on_x ? vec3(-side.x * v.z, v.y, m.x)
        : on_y ? vec3(v.x, -side.y * v.z, m.y)
        : vec3(side.z * v.x, v.y, m.z);
    float face = on_x ? 0.5 - 0.5 * side.x : on_y ? 2.5 - 0.5 * side.y : 4.5 - 0.5 * side.z;
    if (local.z <= 1.0)
        return 1.0;
    vec2 coords = clamp(local.xy / local.z * 0.5 + 0.5, 0.002, 0.998);
    float depth = local.z / shadow_range;
    float bias = (6.0 + 0.0015 * local.z) / shadow_range;
    // Stored depths never exceed 1, so a reference beyond 1 is behind every texel.
    if (depth - bias > 1.0)
        return 0.0;
    return texture(shadow_atlas, vec3((vec2(face, float(i)) + coords) * 1024.0 / shadow_atlas_size, depth - bias));
}

// What light i adds at p (camera space) with normal n, as a multiplier of the albedo. The callers
// pass `shadowed` and `walk` as constants, so each of their loops compiles without the other's
// lookups.
vec3 light_contribution(int i, vec3 p, vec3 n, bool has_normal, bool shadowed, bool walk, vec2 surface_cells)
{
    vec3 to_light = light_position_radius[i].xyz - p;
    float d = length(to_light);
    float radius = light_position_radius[i].w;
    if (d >= radius)
        return vec3(0.0);
#ifdef GV_GRID_CLASSES
    if (walk) {
        float answer = grid_class(i, ivec2(floor(surface_cells)));
        bool blocked = answer > 0.75;
#ifdef GV_GRID_WALK
        // Only the pixels of unsorted cells walk; the loop ends when the block's last one does.
        if (answer > 0.25 && answer < 0.75) {
            vec3 light_world = camera_to_world * light_position_radius[i].xyz + camera_world;
            blocked = grid_blocked(light_world.xz, surface_cells);
        }
#endif
        if (blocked)
            return vec3(0.0);
    }
#endif
    float falloff = (1.0 - d / radius) * (1.0 - d / radius);
    float facing = 1.0;
    if (has_normal) {
        float c = d > 0.0 ? dot(n, to_light / d) : 1.0;
        facing = c > 0.0 ? 0.75 * c + 0.25 : 0.0;
    }
    float shadow = 1.0;
    if (shadowed && facing > 0.0) {
        vec3 q = p + n * max(4.0, 1.5 * d * 2.0 / 1024.0);
        shadow = mix(1.0, shadow_visibility(i, q - light_position_radius[i].xyz), shadow_strength);
    }
    return light_color_exclusion[i].rgb * falloff * facing * shadow;
}

// The index of the lowest bit set: a power of two converts to float exactly, and its exponent
// field is the index plus 127.
int lowest_light(uint lights)
{
    return int(floatBitsToUint(float(lights & (0u - lights))) >> 23) - 127;
}

// The light the frame's dynamic lights add at a world surface point p (camera space), given the
// screen derivatives of p, as a multiplier of the surface's albedo: the shadowed lights first,
// then the others, through the wall grid when light occlusion is on.
vec3 dynamic_light(vec3 p, vec3 p_dx, vec3 p_dy)
{
    vec3 n = cross(p_dx, p_dy);
    float n_length = length(n);
    bool has_normal = n_length > 0.0001;
    n = has_normal ? n / n_length : vec3(0.0);
    if (dot(n, p) > 0.0)
        n = -n; // toward the eye
    vec2 surface_cells = (camera_to_world * (p + n * 120.0) + camera_world).xz / occluder_tile;
    vec3 sum = vec3(0.0);
    // Only the lights that reach the triangle, in the same order as all of them (the others add
    // nothing). Each loop tests at its end: the renderer runs every pixel of a block through a
    // loop's body until all are done, so a test first would cost one more pass of the body.
    // A program holds only the loops its frame uses (GV_SHADOW_LOOP, GV_GRID_WALK): a loop's
    // body runs at least once, even when no pixel of the block needs it.
#ifdef GV_SHADOW_LOOP
    uint shadowed = shadow_count > 0 ? frag_lights & (0xFFFFFFFFu >> uint(32 - shadow_count)) : 0u;
    uint others = frag_lights & ~shadowed;
    if (shadowed != 0u) {
        do {
            int i = lowest_light(shadowed);
            shadowed &= shadowed - 1u;
            sum += light_contribution(i, p, n, has_normal, true, false, surface_cells);
        } while (shadowed != 0u);
    }
#else
    uint others = frag_lights;
#endif
    if (others != 0u) {
        do {
            int i = lowest_light(others);
            others &= others - 1u;
#ifdef GV_GRID_CLASSES
            sum += light_contribution(i, p, n, has_normal, false, true, surface_cells);
#else
            sum += light_contribution(i, p, n, has_normal, false, false, surface_cells);
#endif
        } while (others != 0u);
    }
    return sum * (1.0 - smoothstep(24000.0, 38000.0, p.z));
}
#endif

void main()
{
#ifdef GV_WORLD_TEXTURED
    // The renderer draws only faces textured with the tint, in front of the camera, with this one.
    const int texture_mode = 1;
    const bool world = true;
#else
    int texture_mode = frag_state.y;
    bool world = frag_camera.z > 0.0;
#endif
    int blend_mode = frag_state.w;
#ifdef GV_LIGHTS
    // Derivatives before any discard, while every pixel of the quad runs.
    vec3 camera_dx = dFdx(frag_camera), camera_dy = dFdy(frag_camera);
#endif
    vec4 sampled = vec4(1.0);
    if (texture_mode != 0) {
        // The nearest texel, kept inside the page as clamping to its edge would.
        sampled = texture(pages, (slot_origin() + clamp(frag_uv * page_size, vec2(0.0), page_size - 0.5)) / atlas_size);
        if (sampled.a == 0.0)
            discard;
#if GV_TEXTURE_FILTER != 0
        if (world)
            sampled.rgb = filtered_color(sampled.rgb);
#endif
    }
    out_view_depth = world ? packed_depth(frag_camera.z) : vec4(0.0, 0.0, 0.0, 0.5);
#ifdef GV_OPAQUE
    const bool blends = false;
#else
    bool blends = blend_mode != 0 && (texture_mode == 0 || sampled.a < 0.75);
#endif

#ifdef GV_TRUE_COLOR
    {
        vec3 shade = clamp(frag_tint.rgb, 0.0, 255.0);
        vec3 base = texture_mode == 0 ? shade
            : texture_mode == 1 ? sampled.rgb * 31.0 * shade / 16.0
            : sampled.rgb * 248.0;
        base = clamp(base, 0.0, 255.0);
#ifdef GV_LIGHTS
        if (world && light_count > 0) {
            vec3 albedo = texture_mode == 0 ? shade : sampled.rgb * 248.0;
            base = clamp(base + albedo * dynamic_light(frag_camera, camera_dx, camera_dy), 0.0, 255.0);
        }
#endif
        if (blends) {
            vec3 back = background() * 255.0;
            base = blend_mode == 1 ? (back + base) * 0.5
                : blend_mode == 2 ? back + base
                : blend_mode == 3 ? back - base
                : back + base * 0.25;
            base = clamp(base, 0.0, 255.0);
        }
        out_color = vec4(base / 255.0, 1.0);
    }
#else
    ivec3 shade = clamp(ivec3(floor(frag_tint.rgb + 1.0 / 256.0)), 0, 255);
    ivec3 texel = ivec3(round(sampled.rgb * 31.0));
    ivec3 color = texture_mode == 0 ? shade
        : texture_mode == 1 ? (texel * shade) >> 4
        : texel << 3;
#ifdef GV_LIGHTS
    if (world && light_count > 0) {
        vec3 albedo = texture_mode == 0 ? vec3(shade) : sampled.rgb * 248.0;
        color += ivec3(albedo * dynamic_light(frag_camera, camera_dx, camera_dy));
    }
#endif
    if (frag_state.z != 0) {
        // Logical pixels, so the pattern stays on the 320 x 240 grid at every scale; rows are
        // counted from the top of the picture.
        ivec2 logical = ivec2(gl_FragCoord.xy * inverse_pixel_scale);
        color += dither_value((239 - logical.y) & 3, logical.x & 3);
    }
    color = clamp(color >> 3, 0, 31);
    if (blends) {
        ivec3 back = ivec3(round(background() * 31.0));
        color = blend_mode == 1 ? (back + color) >> 1
            : blend_mode == 2 ? back + color
            : blend_mode == 3 ? back - color
            : back + (color >> 2);
        color = clamp(color, 0, 31);
    }
    out_color = vec4(vec3((color << 3) | (color >> 2)) / 255.0, 1.0);
#endif
}
