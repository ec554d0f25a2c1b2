// The Mods window: the folder and its buttons, then each mod's switch, state, description,
// error and settings node.
#include <SDL3/SDL.h>
#include <cJSON.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ext/mods.h"
#include "ext/mods_internal.h"
#include "ext/settings.h"

namespace gv::ext {
namespace {

// "file://" and the absolute path with '/' separators, each byte outside the unreserved set
// percent-encoded (spaces, '#', '%', non-ASCII).
std::string file_url(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::string path = std::filesystem::absolute(folder, ec).generic_string();
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string url = "file://";
    if (path.empty() || path.front() != '/')
        url += '/';
    static const char hex[] = "0123456789ABCDEF";
    // Each byte is checked on its own, so a multibyte UTF-8 character becomes several escapes.
    // Example: a space (0x20) becomes "%20" through hex[2] and hex[0].
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/:", c)) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Flips the switch, writes "enabled" into the mod's settings entry when one exists, marks the
// settings dirty, and starts or stops the mod.
void set_enabled(Mod& mod, bool enabled)
{
    mod.enabled = enabled;
    if (cJSON* entry = settings_mod_entry(mod.id.c_str())) {
        // Deleted first because cJSON_AddBoolToObject appends, which would leave two "enabled"
        // keys.
        cJSON_DeleteItemFromObjectCaseSensitive(entry, "enabled");
        cJSON_AddBoolToObject(entry, "enabled", enabled);
    }
    settings_mark_dirty();
    if (enabled) {
        mod_start(mod);
    } else {
        mod_stop(mod);
        // Cleared after stopping so a disabled mod shows no old error.
        mod.error.clear();
        std::printf("[%s] disabled\n", mod.id.c_str());
        std::fflush(stdout);
    }
}

void draw_mod(Mod& mod)
{
    // Two ID levels keep the widgets of duplicate folders that share an id apart.
    ImGui::PushID(mod.id.c_str());
    ImGui::PushID(mod.folder.string().c_str());
    bool enabled = mod.enabled;
    // A duplicate's switch is drawn but cannot be changed.
    ImGui::BeginDisabled(mod.duplicate);
    if (ImGui::Checkbox("##enabled", &enabled))
        set_enabled(mod, enabled);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextUnformatted(mod.name.c_str());
    if (!mod.version.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("v%s", mod.version.c_str());
    }
    if (!mod.author.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("by %s", mod.author.c_str());
    }
    if (!mod.error.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.f, 0.35f, 0.3f, 1.f), "error");
    } else if (mod.state) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(0.4f, 0.9f, 0.4f, 1.f), "running");
    }
    ImGui::Indent();
    if (!mod.description.empty())
        ImGui::TextWrapped("%s", mod.description.c_str());
    if (!mod.error.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.f, 0.5f, 0.45f, 1.f));
        ImGui::TextWrapped("%s", mod.error.c_str());
        ImGui::PopStyleColor();
    }
    if (mod.state && mod.has_settings && ImGui::TreeNode("Settings")) {
        // in_imgui_frame is set only for on_settings and then restored. open_windows starts from
        // zero, so mod_windows_end sees only this call's windows.
        bool was_in_frame = mods.in_imgui_frame;
        mods.in_imgui_frame = true;
        mod.open_windows = 0;
        mod_call(mod, "on_settings");
        mod_windows_end(mod, "on_settings");
        mods.in_imgui_frame = was_in_frame;
        // on_settings or mod_windows_end may have stopped the mod, so the state is checked again
        // before saving.
        if (mod.state && mod.config_dirty)
            mod_save_config(mod);
        ImGui::TreePop();
    }
    ImGui::Unindent();
    ImGui::PopID();
    ImGui::PopID();
}

} // namespace

void mods_draw_panel()
{
    ImGui::TextWrapped("Folder: %s", mods.folder.string().c_str());
    if (ImGui::Button("Open mods folder"))
        SDL_OpenURL(file_url(mods.folder).c_str());
    ImGui::SameLine();
    // mod_start is called again for every enabled mod, whatever its current state.
    if (ImGui::Button("Reload all"))
        for (const auto& mod : mods.list)
            if (mod->enabled)
                mod_start(*mod);
    ImGui::TextDisabled("(saving a mod's files reloads it automatically)");
    ImGui::Separator();
    if (mods.list.empty()) {
        ImGui::TextWrapped("No mods yet. Create a folder in the mods folder with a mod.json and main.lua.");
        return;
    }
    for (const auto& mod : mods.list)
        draw_mod(*mod);
}

} // namespace gv::ext
