#version 300 es
// Face pass, fragment stage. The console path works in the graphics chip's integers: a 5-bit
// texel modulated by an 8-bit tint, the 4 x 4 ordered dither on the 320 x 240 grid, truncation
// to 15-bit colour and the four semi-transparency modes against the picture drawn so far
// (read from the framebuffer where the driver can, else from `backdrop`, a copy of it). The
// true-colour path computes the same terms in floating point. The host compiles one variant per
// look by prepending defines: GV_TRUE_COLOR, GV_TEXTURE_FILTER (1 bilinear, 2 three-point) and,
// for semi-transparent faces where the driver offers it, GV_FRAMEBUFFER_FETCH.
precision highp float;
precision highp int;

uniform highp sampler2D pages;          // unit 0: the pages in use, 8 x 8 slots, nearest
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
const float atlas_size = 2048.0;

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

void main()
{
    int texture_mode = frag_state.y;
    int blend_mode = frag_state.w;
    bool world = frag_camera.z > 0.0;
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
    bool blends = blend_mode != 0 && (texture_mode == 0 || sampled.a < 0.75);

#ifdef GV_TRUE_COLOR
    {
        vec3 shade = clamp(frag_tint.rgb, 0.0, 255.0);
        vec3 base = texture_mode == 0 ? shade
            : texture_mode == 1 ? sampled.rgb * 31.0 * shade / 16.0
            : sampled.rgb * 248.0;
        base = clamp(base, 0.0, 255.0);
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
