// TMD slots and the fatal reader: registration, selection, the object accessors and the
// item menus' release of an arena-held model. Violations end the program with their message.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/model_assets.h"

using fixtures::Aligned;

namespace {

// Three vertices, one normal pointing along −y at 4096, and one flat triangle over vertices 0, 1
// and 2.
const std::vector<uint8_t> kModel =
    fixtures::tmd({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, -4096, 0}}, {fixtures::flat_triangle(0, 1, 2)});

class TmdSlots : public testing::Test {
protected:
    void SetUp() override { model_assets_reset_module_state(); }
    void TearDown() override { model_assets_reset_module_state(); }
};

TEST_F(TmdSlots, RegisterSelectAndReadInPlace)
{
    Aligned first(kModel), second(kModel);
    GvTmdContext context;
    // Registering a slot also selects it, as the next registration shows by moving current to the
    // second buffer.
    tmd_register(context, 0, first.data(), first.size());
    EXPECT_EQ(context.current.data, first.data());
    tmd_register(context, 7, second.data(), second.size());
    EXPECT_EQ(context.current.data, second.data());
    tmd_select(context, 0);
    EXPECT_EQ(context.current.data, first.data());
    EXPECT_EQ(context.current.size, first.size());

    const GvTmdObject* object = tmd_get_object(context, 0);
    // The object table starts 12 bytes into the TMD, and the accessor returns a pointer into the
    // registered bytes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(object), first.data() + 12);
    GvTmdObject copy = tmd_read_object(context, 0);
    EXPECT_EQ(copy.vertex_count, 3u);
    // Points context.vertices at the selected object's vertex array inside the model.
    tmd_select_object_vertices(context, 0);
    ASSERT_NE(context.vertices, nullptr);
    EXPECT_EQ(context.vertices[2].vx, 7);
    EXPECT_EQ(context.vertices[2].vz, 9);

    SVECTOR normal = tmd_read_normal(tmd_normal_bytes(context, copy), 0);
    EXPECT_EQ(normal.vy, -4096);
    GvTmdPrimitiveStream stream = tmd_primitive_stream(context, copy);
    // The face is decoded against a projected array of 3 vertices; taking the only packet drains
    // the stream's count to 0.
    GvTmdFace face = tmd_decode_face(tmd_next_packet(stream), 3);
    EXPECT_EQ(face.vertices[2], 2);
    EXPECT_EQ(face.colour, 0x201E140Au);
    EXPECT_EQ(stream.count, 0u);

    SVECTOR posed[3] = {};
    // The current vertices can be redirected to a caller's array, such as posed copies.
    tmd_set_current_vertices(context, posed);
    EXPECT_EQ(context.vertices, posed);
}

TEST_F(TmdSlots, FatalViolations)
{
    Aligned model(kModel);
    // The second argument places the copy off its 4-byte alignment, which the header check
    // refuses.
    Aligned shifted(kModel, 2);
    GvTmdContext cutscene;
    // Limiting the context to kTmdCutsceneSlots makes slot 1 valid but empty and slots 2 and 9
    // invalid.
    cutscene.slot_count = kTmdCutsceneSlots;
    EXPECT_EXIT(tmd_register(cutscene, 2, model.data(), model.size()), testing::ExitedWithCode(1), "Invalid TMD slot");
    EXPECT_EXIT(tmd_select(cutscene, 1), testing::ExitedWithCode(1), "Unregistered TMD slot");
    EXPECT_EXIT(tmd_select(cutscene, 9), testing::ExitedWithCode(1), "Invalid TMD slot");
    EXPECT_EXIT(tmd_register(cutscene, 0, shifted.data(), shifted.size()), testing::ExitedWithCode(1),
                "Truncated or unaligned TMD header");
    // Only 27 bytes follow the 12-byte header, too few for the object table.
    EXPECT_EXIT(tmd_resource_view(model.data(), 12 + 27), testing::ExitedWithCode(1), "Truncated TMD object table");
    // Nothing has been registered, so no resource is selected.
    EXPECT_EXIT(tmd_get_object(cutscene, 0), testing::ExitedWithCode(1), "No selected TMD resource");

    tmd_register(cutscene, 0, model.data(), model.size());
    // The model has a single object, so index 1 is out of range.
    EXPECT_EXIT(tmd_read_object(cutscene, 1), testing::ExitedWithCode(1), "TMD object index exceeds its resource");
    GvTmdObject object = tmd_read_object(cutscene, 0);
    EXPECT_EXIT(tmd_read_normal(tmd_normal_bytes(cutscene, object), 1), testing::ExitedWithCode(1),
                "TMD face normal exceeds its array");
    struct {
        size_t field; // byte offset in the model
        uint32_t value;
        const char* message;
    } broken[] = {
        {16, 1000, "TMD vertices exceed their resource"},
        {12, 1000, "TMD vertices exceed their resource"},
        {12, 29, "Unaligned TMD vertices"},
    };
    for (const auto& b : broken) {
        fixtures::Writer w{kModel};
        w.put_u32(b.field, b.value);
        Aligned copy(w.bytes);
        GvTmdContext context;
        tmd_register(context, 0, copy.data(), copy.size());
        EXPECT_EXIT(tmd_select_object_vertices(context, 0), testing::ExitedWithCode(1), b.message);
    }
    GvTmdObject bad = object;
    // A copied object with an inflated primitive count is checked against the resource's bytes.
    bad.primitive_count = 100;
    EXPECT_EXIT(tmd_primitive_stream(cutscene, bad), testing::ExitedWithCode(1),
                "TMD primitive count exceeds its resource");
    GvTmdPrimitiveStream stream = tmd_primitive_stream(cutscene, object);
    GvTmdPacket packet = tmd_next_packet(stream);
    // The stream held one packet, so a second read runs past the primitive data.
    EXPECT_EXIT(tmd_next_packet(stream), testing::ExitedWithCode(1), "Truncated TMD primitive header");
    // The triangle references vertex 2, which a projected array of 2 vertices does not contain.
    EXPECT_EXIT(tmd_decode_face(packet, 2), testing::ExitedWithCode(1), "TMD face vertex exceeds its projected array");
    packet.mode = 0x25;
    EXPECT_EXIT(tmd_decode_face(packet, 3), testing::ExitedWithCode(1), "Unsupported TMD face layout");
}

TEST_F(TmdSlots, ReleaseLastAllocationDropsTheModel)
{
    GvMemoryArena arena{};
    // Records the arena top before allocating so the release can be checked to rewind it exactly.
    memory_set_allocation_mode(arena, GvMemoryAllocationMode::fresh);
    uint8_t* top_before = arena.top;
    uint8_t* block = memory_allocate(arena, kModel.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(block, kModel.data(), kModel.size());

    GvTmdContext context;
    Aligned other(kModel);
    tmd_register(context, 1, other.data(), other.size());
    tmd_register(context, 3, block, kModel.size());
    tmd_select_object_vertices(context, 0);
    // Releasing the selected slot clears the slot, the selection and the vertex pointer, and pops
    // the arena's last block.
    tmd_release_last_allocation(context, arena, 3);
    EXPECT_EQ(context.slots[3].data, nullptr);
    EXPECT_EQ(context.current.data, nullptr);
    EXPECT_EQ(context.vertices, nullptr);
    EXPECT_EQ(arena.top, top_before);
    EXPECT_EQ(arena.count, 0u);
    // Other slots keep their registration.
    EXPECT_EQ(context.slots[1].data, other.data());

    // Another model selected: only the slot and the allocation go.
    block = memory_allocate(arena, kModel.size());
    std::memcpy(block, kModel.data(), kModel.size());
    tmd_register(context, 3, block, kModel.size());
    tmd_select(context, 1);
    tmd_select_object_vertices(context, 0);
    const SVECTOR* vertices = context.vertices;
    // When another model is selected, only slot 3 and its allocation go; the selection and its
    // vertex pointer stay.
    tmd_release_last_allocation(context, arena, 3);
    EXPECT_EQ(context.current.data, other.data());
    EXPECT_EQ(context.vertices, vertices);
    EXPECT_EQ(arena.count, 0u);
    // Slot 8 is outside the slot range.
    EXPECT_EXIT(tmd_release_last_allocation(context, arena, 8), testing::ExitedWithCode(1), "Invalid TMD slot");
    memory_destroy_arena(arena);
}

} // namespace
