#version 300 es
// Composite pass, vertex stage: the picture drawn as strips of quads, each carrying the flames
// whose halo may reach it. With the glow in the program it also reads, once per vertex rather
// than per pixel, whether something nearer than each flame is drawn at the flame's centre (such a
// flame does not glow), and hands on the strip's flames less the covered ones.
precision highp float;
precision highp int;

#ifndef GV_COMPOSITE_VARIANT
#define GV_GLOW 1
#endif

layout(location = 0) in vec2 corner; // over the picture, -1..1 both ways
layout(location = 1) in uint flames; // bit i: flame i's halo may reach this strip

out vec2 screen_uv;

#ifdef GV_GLOW
uniform highp sampler2D view_depth; // unit 2: packed camera depth
uniform vec2 target_size;
uniform vec4 glow_shape[32];        // flame centre in target pixels, 1 / size², camera depth
uniform int glow_count;
flat out uint glow_flames;          // bit i: flame i may glow here and is not covered

float unpack_depth(vec4 p)
{
    return (p.r + p.g / 255.0 + p.b / 65025.0) * 65536.0;
}
#endif

void main()
{
    screen_uv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
#ifdef GV_GLOW
    uint covered = 0u;
    for (int i = 0; i < glow_count; ++i) {
        vec4 shape = glow_shape[i];
        vec4 at_centre = texelFetch(view_depth, ivec2(clamp(shape.xy, vec2(0.0), target_size - 1.0)), 0);
        float covered_by = unpack_depth(at_centre);
        if (at_centre.a > 0.0 && covered_by > 0.0 && covered_by < shape.w - 400.0)
            covered |= 1u << uint(i);
    }
    glow_flames = flames & ~covered;
#endif
}
