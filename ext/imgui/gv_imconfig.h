// Dear ImGui configuration for Gorvane: the OpenGL 3 back end talks OpenGL ES 3.0.
#pragma once
#define IMGUI_IMPL_OPENGL_ES3
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
