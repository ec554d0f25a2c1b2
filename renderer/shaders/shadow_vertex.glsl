#version 300 es
// Shadow pass, vertex stage: a casting triangle's camera-space position seen from a light
// through one face of its cube (a 90-degree perspective), with linear depth over the shadow range.
precision highp float;

layout(location = 0) in vec3 position;

uniform vec4 light;     // position, near exclusion
uniform vec3 right;
uniform vec3 up;
uniform vec3 forward;

out float light_distance;
out float linear_depth;

const float shadow_range = 12000.0;

void main()
{
    vec3 v = position - light.xyz;
    vec3 local = vec3(dot(right, v), dot(up, v), dot(forward, v));
    gl_Position = vec4(local.x, local.y, (2.0 * local.z / shadow_range - 1.0) * local.z, local.z);
    light_distance = length(v);
    linear_depth = local.z / shadow_range;
}
