#version 300 es
// Composite pass, vertex stage: one triangle that covers the viewport. With the glow in the
// program it also reads, once per vertex rather than per pixel, whether something nearer than
// each flame is drawn at the flame's centre (such a flame does not glow).
precision highp float;
precision highp int;

#ifndef GV_COMPOSITE_VARIANT
#define GV_GLOW 1
#endif

out vec2 screen_uv;

#ifdef GV_GLOW
uniform highp sampler2D view_depth; // unit 2: packed camera depth
uniform vec2 target_size;
uniform vec4 glow_shape[32];        // flame centre in target pixels, 1 / size², camera depth
uniform int glow_count;
flat out uint glow_covered;         // bit i: flame i is covered

float unpack_depth(vec4 p)
{
    return (p.r + p.g / 255.0 + p.b / 65025.0) * 65536.0;
}
#endif

void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    screen_uv = corner * 0.5;
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
#ifdef GV_GLOW
    uint covered = 0u;
    for (int i = 0; i < glow_count; ++i) {
        vec4 shape = glow_shape[i];
        vec4 at_centre = texelFetch(view_depth, ivec2(clamp(shape.xy, vec2(0.0), target_size - 1.0)), 0);
        float covered_by = unpack_depth(at_centre);
        if (at_centre.a > 0.0 && covered_by > 0.0 && covered_by < shape.w - 400.0)
            covered |= 1u << uint(i);
    }
    glow_covered = covered;
#endif
}
