#version 300 es
// Ambient occlusion's mask: passes the pixels of the half-size texture whose target pixel shows a
// world surface (camera depth above 1), in the same texel the occlusion pass reads there. The
// others are discarded; the occlusion pass, depth-tested against what this writes, never runs
// for them (their value, 1, is the texture's clear colour).
precision highp float;

uniform highp sampler2D view_depth; // unit 0: packed camera depth; alpha 1 world, 0.5 flat, 0 none
uniform vec2 target_size;

in vec2 screen_uv;
layout(location = 0) out vec4 out_ao;

void main()
{
    vec4 here = texelFetch(view_depth, ivec2(clamp(screen_uv * target_size, vec2(0.0), target_size - 1.0)), 0);
    if (!(here.a > 0.75 && (here.r + here.g / 255.0 + here.b / 65025.0) * 65536.0 > 1.0))
        discard;
    out_ao = vec4(1.0);
}
