#version 300 es
// Shadow pass, fragment stage: linear depth from the light, interpolated as a varying so that it
// stays exact across large faces. Surfaces within the near exclusion (a torch's own bracket) do
// not cast.
precision highp float;

uniform vec4 light; // position, near exclusion

in float light_distance;
in float linear_depth;

void main()
{
    if (light_distance < light.w)
        discard;
    gl_FragDepth = clamp(linear_depth, 0.0, 1.0);
}
