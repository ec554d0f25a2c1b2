#version 300 es
// One triangle that covers the viewport, for the full-screen passes.
precision highp float;

out vec2 screen_uv;

void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    screen_uv = corner * 0.5;
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
