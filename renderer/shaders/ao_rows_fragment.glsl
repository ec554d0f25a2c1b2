#version 300 es
// The occlusion's 3 x 3 blur, across: the sum of three linear samples 1.5 texels apart along a
// row, for a row point every half texel. Along a row that sum is linear between texel centres and
// texel edges, so it is exact at every point as the linear sample of these values with node m
// (pixel column m) standing for the point m / 2 texels from the row's start; the composite then
// takes three such samples 1.5 texels apart down the columns. The value is written in whole
// levels of the occlusion times two (0 to 1530), which a half float holds exactly.
precision highp float;
precision highp int;

uniform highp sampler2D ao; // unit 0: the occlusion, nearest reads

layout(location = 0) out vec4 out_sum;

void main()
{
    ivec2 node = ivec2(gl_FragCoord.xy);
    int last = textureSize(ao, 0).x - 1;
    int first = (node.x >> 1) - 2;
    float a0 = texelFetch(ao, ivec2(clamp(first, 0, last), node.y), 0).r;
    float a1 = texelFetch(ao, ivec2(clamp(first + 1, 0, last), node.y), 0).r;
    float a2 = texelFetch(ao, ivec2(clamp(first + 2, 0, last), node.y), 0).r;
    float a3 = texelFetch(ao, ivec2(clamp(first + 3, 0, last), node.y), 0).r;
    float a4 = texelFetch(ao, ivec2(clamp(first + 4, 0, last), node.y), 0).r;
    // A node on a texel centre (odd m): that texel and the two edges 1.5 away, each the mean of
    // two texels. A node on a texel edge (even m): the mean of the two texels beside it and the
    // two centres 1.5 away.
    float twice = a0 + a1 + a2 + a3 + ((node.x & 1) == 1 ? a2 + a4 : a0 + a3);
    out_sum = vec4(round(twice * 255.0));
}
