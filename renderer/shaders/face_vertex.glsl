#version 300 es
// Face pass, vertex stage: the 320 x 240 frame (widened by `view_columns.x` columns on each
// side) to clip space. A vertex with a view depth w > 0 is given that w so that texture and
// colour interpolate perspective-correctly and depth is testable; w = 0 is affine at depth 0.
// The face's draw state comes with each vertex, so that faces of different texture pages and
// modes share one draw call.
precision highp float;
precision highp int;

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 3) in float depth_w;
layout(location = 4) in vec3 camera_position;
layout(location = 5) in vec4 face_uv_bounds;  // the face's smallest u, v and largest u, v
layout(location = 6) in ivec4 face_state;     // page slot, texture mode, dither, blend mode
layout(location = 7) in uint face_lights;     // the dynamic lights that reach the triangle

uniform vec2 view_columns; // (extra columns per side, columns / 2)

out vec2 frag_uv;
out vec4 frag_tint;
out vec3 frag_camera;
flat out ivec4 frag_texel_bounds;
flat out ivec4 frag_state;
flat out uint frag_lights;

const float near_depth = 16.0;
const float far_depth = 65536.0;

void main()
{
    vec2 ndc = vec2((position.x + view_columns.x) / view_columns.y - 1.0, 1.0 - position.y / 120.0);
    if (depth_w > 0.0) {
        float z = (far_depth + near_depth) / (far_depth - near_depth) * depth_w
            - 2.0 * far_depth * near_depth / (far_depth - near_depth);
        gl_Position = vec4(ndc * depth_w, z, depth_w);
    } else {
        gl_Position = vec4(ndc, 0.0, 1.0);
    }
    // The tint in console units: 255 = full for untextured faces, 128 = neutral for textured.
    float units = face_state.y == 0 ? 255.0 : 128.0;
    frag_tint = vec4(floor(color.rgb * units + 0.5), color.a);
    frag_uv = texcoord;
    frag_camera = camera_position;
    // The face's texel rectangle, rounded inward by 0.001 texel, for filtered sampling.
    frag_texel_bounds = ivec4(floor(face_uv_bounds.xy * 256.0 + 0.001), floor(face_uv_bounds.zw * 256.0 - 0.001));
    frag_texel_bounds.zw = max(frag_texel_bounds.xy, frag_texel_bounds.zw);
    frag_state = face_state;
    frag_lights = face_lights;
}
