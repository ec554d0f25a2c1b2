// The player's combat statistics, equipment, weapon gauge and swing, damage, experience and
// training.
#include "game/player_stats.h"

#include <cstdio>

#include "game/actors.h"
#include "game/effects.h"
#include "game/game_tables.h"
#include "game/hud.h"
#include "game/model_assets.h"
#include "game/player_movement.h"
#include "game/resource_files.h"
#include "host/host.h"

namespace {

// Only a gauge at exactly this value marks a full-charge swing in player_begin_weapon_attack.
constexpr int kGaugeFull = 5000;
constexpr int kWeaponAsset = 20;
// The accessory slot number, mapped through kEquipmentStorageIndex. Its item grants the bonuses in
// player_compute_combat_stats, and item 49 there blocks darkness.
constexpr uint8_t kItemSlot = 5;

// Only the top is clamped: 1000 and above become 999, and everything lower passes through.
uint16_t cap999(int value) { return uint16_t(value >= 1000 ? 999 : value); }

// The spell check after every recomputation, training step and level.
void player_check_spells()
{
    GvMagicRecord* magic = effect_state.magic.records;
    const int base = player_state.base_magic;
    const auto learn = [magic](int index) {
        magic[index].known = 1;
        notify_enqueue(1, 0);
    };
    // Spell 1 also needs spell 0 to be known already. A spell whose record is already known is
    // skipped, so each is learned once, and every new one queues notification 1.
    if (magic[0].known && base >= 37 && !magic[1].known)
        learn(1);
    if (base >= 70 && !magic[6].known)
        learn(6);
    if (base >= 75 && !magic[4].known)
        learn(4);
}

// One attack against one defense, times 10.
int64_t damage_component(int attack, int defense, int power)
{
    // An absent attack adds nothing, whatever the defense.
    if (attack == 0)
        return 0;
    const int64_t a = 10 * int64_t(attack);
    // Defense counts ten per point plus two per point of the defender's power. Example: attack 20,
    // defense 10 and power 50 give a = 200 and d = 200, no excess, and 40000 / 400 = 100, which is
    // 10 after the caller divides by 10.
    const int64_t d = 10 * int64_t(defense) + 2 * int64_t(power);
    const int64_t excess = a > d ? a - d : 0;
    // The quadratic term keeps a weak attack above zero. A zero divisor is replaced by 1.
    return excess + a * a / (2 * (d == 0 ? 1 : d));
}

// Each call is one training step; 100 steps raise base by one, up to 999. A notification is queued
// only when base actually rose, but stats are recomputed on every call.
void player_train(uint16_t& counter, uint16_t& base, GvNotificationId notification)
{
    counter = uint16_t(counter + 1);
    if (counter >= 100) {
        counter = 0;
        if (base + 1 >= 1000)
            base = 999;
        else {
            base = uint16_t(base + 1);
            notify_enqueue(notification, 0);
        }
    }
    player_recalculate_combat_stats();
}

} // namespace

// Example: power 60 against charge rate 15 gives 3840 / 16 + 1 = 241. The callers double it, so a
// gauge grows by 482 per tick and fills 5000 in 11 ticks.
int fixed6_ratio_step(int a, int b) { return a * 64 / (b + 1) + 1; }

void player_compute_combat_stats(GvPlayerState& p)
{
    // Every derived value is rebuilt from zero, so a repeated call gives the same result. The base
    // power and base magic are only read.
    p.cutting_attack = p.striking_attack = p.piercing_attack = p.holy_attack = p.fire_attack = 0;
    p.cutting_defense = p.striking_defense = p.piercing_defense = 0;
    p.poison_resistance = p.magic_defense = p.fire_defense = 0;
    int power = p.base_physical_power;
    int magic = p.base_magic;

    // Curse takes 20 power, floored at 0, before the slot-0 item penalty below.
    if (p.status_flags & player_status_curse)
        power = power > 20 ? power - 20 : 0;
    if (p.weapon_id != kObjectNone && p.weapon_record != nullptr) {
        const GvWeaponRecord& w = *p.weapon_record;
        p.cutting_attack = w.attack_cut;
        p.striking_attack = w.attack_strike;
        p.piercing_attack = w.attack_pierce;
        p.holy_attack = w.attack_holy;
        p.fire_attack = w.attack_fire;
    }
    for (int i = 0; i < 5; ++i) {
        const GvArmorRecord* armor = p.armor_records[i];
        // Armor pointers come from player_set_equipment_slot, and a none slot or a missing record
        // adds nothing. Cutting defense counts each armor point twice.
        if (p.equipment[i] == kObjectNone || armor == nullptr)
            continue;
        p.cutting_defense = uint16_t(p.cutting_defense + 2 * armor->defense_cut);
        p.striking_defense = uint16_t(p.striking_defense + armor->defense_strike);
        p.piercing_defense = uint16_t(p.piercing_defense + armor->defense_pierce);
        p.poison_resistance = uint16_t(p.poison_resistance + armor->poison_resistance);
        p.magic_defense = uint16_t(p.magic_defense + armor->defense_magic);
        p.fire_defense = uint16_t(p.fire_defense + armor->defense_fire);
    }
    // The accessory's bonus: magic for items 42 and 51, holy attack for 48 and 52, magic defense
    // for 49 and fire defense for 50.
    switch (p.equipment[kEquipmentStorageIndex[kItemSlot]]) {
    case 42: magic += 1; break;
    case 48: p.holy_attack = uint16_t(p.holy_attack + 5); break;
    case 49: p.magic_defense = uint16_t(p.magic_defense + 7); break;
    case 50: p.fire_defense = uint16_t(p.fire_defense + 7); break;
    case 51: magic += 8; break;
    case 52: p.holy_attack = uint16_t(p.holy_attack + 3); break;
    default: break;
    }
    // Item 16 in slot 0 costs 8 power, floored at 0.
    if (p.equipment[kEquipmentStorageIndex[0]] == 16)
        power = power > 8 ? power - 8 : 0;
    if (p.status_flags & player_status_fire_defense)
        p.fire_defense = uint16_t(p.fire_defense + 10);
    // The power and magic used by damage, the gauges, the specials and the spell check are set
    // only here.
    p.physical_power = cap999(power);
    p.magic = cap999(magic);
}

void player_recalculate_combat_stats()
{
    player_compute_combat_stats(player_state);
    player_check_spells();
}

void player_set_equipment_slot(GvObjectId id, GvEquipmentSlot slot)
{
    GvPlayerState& p = player_state;
    if (slot <= 5)
        p.equipment[kEquipmentStorageIndex[slot]] = id;
    for (int i = 0; i < 5; ++i) {
        // Example: id 13 gives record 0, and id 12 gives -1, so that slot gets no record.
        const int record = int(p.equipment[i]) - 13;
        // Armor ids are 13..54; anything else has no record.
        p.armor_records[i] = record >= 0 && record < int(kGvArmorRecordCount) ? &armor_records.records[record] : nullptr;
    }
    player_recalculate_combat_stats();
}

void player_equip_weapon(GvObjectId id)
{
    GvPlayerState& p = player_state;
    // A new weapon starts with empty gauges and 10 ticks of recovery before charging resumes.
    p.weapon_charge = 0;
    p.swing_charge = 0;
    p.weapon_recovery = 10;
    p.weapon_id = id;
    if (id != kObjectNone) {
        // An id past the weapon table stops the program through host_fail before the record is
        // indexed.
        if (id >= kGvWeaponRecordCount) {
            char message[64];
            std::snprintf(message, sizeof message, "Invalid weapon %u.", unsigned(id));
            gv::host_fail(message);
        }
        p.weapon_record = &weapon_records.records[id];
        // Writes the id's tens and units digits into WEP00; for example, id 7 gives WEP07.
        weapon_asset_path_template[9] = char('0' + id / 10);
        weapon_asset_path_template[10] = char('0' + id % 10);
        uint64_t size = 0;
        // The byte count read goes to the asset registry under entry 20. A failed load reports the
        // patched path.
        if (resource_file_load_into(p.weapon_model_buffer, kWeaponModelBufferSize, weapon_asset_path_template, &size) != 0)
            resource_file_fail(weapon_asset_path_template);
        asset_registry_set(kWeaponAsset, p.weapon_model_buffer, size);
    }
    // The swing returns to idle, dropping any swing in progress.
    p.swing_phase = -1;
    p.weapon_animation = nullptr;
    player_recalculate_combat_stats();
}

bool player_item_is_equipped(GvObjectId id)
{
    if (player_state.weapon_id == id)
        return true;
    for (uint8_t held : player_state.equipment)
        if (held == id)
            return true;
    return false;
}

void player_select_magic(GvEffectKind kind)
{
    GvPlayerState& p = player_state;
    p.magic_charge = 0;
    p.selected_magic = kind;
    // An out-of-range kind leaves no record, which stops the magic gauge from growing.
    p.magic_record = kind < kGvMagicRecordCount ? &effect_state.magic.records[kind] : nullptr;
}

void player_begin_weapon_attack()
{
    GvPlayerState& p = player_state;
    // Only an idle weapon starts a swing, so a press during a swing is ignored.
    if (p.swing_phase != -1 || p.weapon_id == kObjectNone)
        return;
    p.swing_phase = 0;
    sound_ref_play(audio_playback(), &player_sound_refs[0], 127);
    // The gauge moves into swing_charge, which is passed to the hit's damage, and the gauge then
    // starts over from 0.
    p.swing_charge = p.weapon_charge;
    p.full_charge_swing = p.weapon_charge == kGaugeFull ? 1 : 0;
    p.weapon_charge = 0;
}

void player_update_weapon_attack()
{
    GvPlayerState& p = player_state;
    if (p.weapon_id == kObjectNone)
        return;
    // Between swings there are 10 ticks of recovery after a hit or an equip. After that the gauge
    // grows by twice fixed6_ratio_step of power against the weapon's charge rate, up to 5000.
    if (p.swing_phase == -1) {
        if (p.weapon_recovery > 0)
            --p.weapon_recovery;
        else {
            const int charge = p.weapon_charge + 2 * fixed6_ratio_step(p.physical_power, p.weapon_record->charge_rate);
            p.weapon_charge = uint16_t(charge > kGaugeFull ? kGaugeFull : charge);
        }
        return;
    }
    const int phase = p.swing_phase;
    // Each tick adds 300, so the swing visits 0, 300, ..., 3900, and 4200 then ends it: 14 ticks.
    p.swing_phase = int16_t(phase + 300);
    // The window is tested on the phase before the increment and is 300 wide, so exactly one tick
    // hits: phase 900 for weapon 3 and phase 3000 for the others.
    const bool hit_moment = p.weapon_id == 3 ? phase >= 700 && phase <= 999 : phase >= 2772 && phase <= 3071;
    if (hit_moment) {
        // The point at the weapon's reach, 1000 below the eye, turned with the view.
        MATRIX turn{};
        gv::matrix_set_rotation_xyz(SVECTOR{0, int16_t(-p.rotation.vy), 0, 0}, turn);
        const VECTOR offset = gv::matrix_apply_rotation(turn, SVECTOR{0, 1000, int16_t(p.weapon_record->reach), 0});
        const int target = actor_pool_find_overlap(p.position.vx + offset.vx, p.position.vy + offset.vy,
                                                   p.position.vz + offset.vz, 800, 1000);
        // A negative index means nothing overlaps the point.
        if (target >= 0)
            actor_apply_damage(target, p.physical_power, p.cutting_attack, p.striking_attack, p.piercing_attack,
                               p.holy_attack, p.fire_attack, p.swing_charge, kActorDamageSourceSwing);
        // The gauges and recovery are reset whether or not anything was hit.
        p.weapon_charge = 0;
        p.swing_charge = 0;
        p.weapon_recovery = 10;
    }
    if (p.swing_phase >= 4096)
        p.swing_phase = -1;
}

void player_update_magic_and_specials(uint32_t pressed)
{
    GvPlayerState& p = player_state;
    // With item 23 in slot 1 the whole magic step is skipped, the gauge included.
    if (p.equipment[kEquipmentStorageIndex[1]] == 23)
        return;
    // The magic gauge grows only on ticks without a new square press, at twice fixed6_ratio_step
    // of magic against the record's charge rate, up to 5000.
    if (!(pressed & pad_square) && p.selected_magic != kObjectNone && p.magic_record != nullptr) {
        const int charge = p.magic_charge + 2 * fixed6_ratio_step(p.magic, p.magic_record->charge_rate);
        p.magic_charge = uint16_t(charge > kGaugeFull ? kGaugeFull : charge);
    }
    // Stand-in: square starts no weapon special and casts nothing yet; it only ends the
    // full-charge window.
    if (pressed & pad_square)
        p.full_charge_swing = 0;
}

void player_apply_damage(uint16_t cutting, uint16_t striking, uint16_t piercing, GvPlayerStatusFlags status,
                         uint16_t magic_attack, uint16_t fire_attack, uint16_t scale, uint16_t multiplier)
{
    GvPlayerState& p = player_state;
    if (status & player_status_curse) {
        p.curse_timer = 600;
        p.status_flags |= player_status_curse;
    }
    // Item 49 in the accessory slot blocks darkness. An inactive timer (-1) starts at 1000; an
    // active one is raised to at least 970 and never lowered.
    if ((status & player_status_darkness) && p.equipment[kEquipmentStorageIndex[kItemSlot]] != 49) {
        p.darkness_timer = int16_t(p.darkness_timer == -1 ? 1000 : p.darkness_timer > 970 ? p.darkness_timer : 970);
        p.status_flags |= player_status_darkness;
    }
    if (status & player_status_poison) {
        // The roll is random_next scaled by 100 >> 15. Poison takes hold only when the roll is
        // above the armor's summed poison resistance.
        const int roll = gv::random_next() * 100 >> 15;
        if (roll > p.poison_resistance) {
            p.poison_timer = 600;
            p.status_flags |= player_status_poison;
        }
    }
    if (status & player_status_slowed) {
        p.slowed_timer = 300;
        p.status_flags |= player_status_slowed;
    }

    const int power = p.physical_power;
    // The 5 rounds the later division by 10 to the nearest whole number for positive sums.
    int64_t sum = 5 + damage_component(cutting, p.cutting_defense, power);
    sum += damage_component(striking, p.striking_defense, power);
    sum += damage_component(piercing, p.piercing_defense, power);
    sum += damage_component(magic_attack, p.magic_defense, power);
    sum += damage_component(fire_attack, p.fire_defense, power);
    // scale is a factor with 4096 meaning full damage, and the result is in tenths of hp. Example:
    // components summing 100 give 105 / 10 = 10; with scale 4096 and multiplier 10 the total is
    // 100, and hp drops by 10.
    const int64_t total = ((sum / 10) * scale >> 12) * multiplier;
    // A total under one whole point does nothing: no hp loss and no hit reaction.
    if (total >= -9 && total <= 9)
        return;
    const int64_t hp = int64_t(p.hp) - total / 10;
    p.hp = uint16_t(hp < 0 ? 0 : hp);
    // A dying player keeps its reaction state; otherwise reaction 1 starts.
    if (p.reaction_state != player_reaction_dying)
        p.reaction_state = 1;
}

void player_apply_radial_damage(const VECTOR* centre, unsigned radius, uint16_t edge_scale, uint16_t cutting,
                                uint16_t striking, uint16_t piercing, uint16_t magic_attack, uint16_t fire_attack,
                                uint16_t scale, uint16_t multiplier)
{
    const int distance = player_distance_to_point(centre->vx, centre->vy, centre->vz, int(radius), int(radius));
    // -1 means the player lies outside the radius.
    if (distance == -1)
        return;
    int effective = scale;
    // An edge_scale of 4096 means no falloff. Otherwise damage falls linearly from scale at the
    // centre to edge_scale at the radius. Example: radius 1000, distance 500, edge_scale 0 and
    // scale 4096 give f = 2048 and an effective scale of 2048, half damage.
    if (edge_scale != 4096) {
        // A radius of 0 only reaches the centre itself: full scale there.
        const uint16_t f = radius == 0 ? 0 : uint16_t(int64_t(distance) * 4096 / radius);
        effective = (4096 - ((4096 - edge_scale) * f >> 12)) * scale >> 12;
    }
    // Radial damage carries no status effects.
    player_apply_damage(cutting, striking, piercing, 0, magic_attack, fire_attack, uint16_t(effective), multiplier);
}

void player_adjust_hp(int delta)
{
    GvPlayerState& p = player_state;
    int hp = p.hp + delta;
    if (hp > p.max_hp)
        hp = p.max_hp;
    // Zero or below starts death through player_death_begin instead of storing the negative value.
    if (hp <= 0) {
        p.hp = 0;
        player_death_begin();
        return;
    }
    p.hp = uint16_t(hp);
}

void player_adjust_mp(int delta)
{
    GvPlayerState& p = player_state;
    int mp = p.mp + delta;
    p.mp = uint16_t(mp < 0 ? 0 : mp > p.max_mp ? p.max_mp : mp);
}

void player_add_experience(int16_t amount)
{
    GvPlayerState& p = player_state;
    const int32_t experience = p.experience + amount;
    p.experience = experience > 99999 ? 99999 : experience;
    const GvLevelGrowthRow* rows = player_level_growth_table.rows;
    // One large gain can award several levels in this loop; level 255 stops it.
    while (p.experience >= p.next_level_experience && p.level != 255) {
        const int old = p.level;
        p.level = uint8_t(old + 1);
        int max_hp, max_mp, power, magic;
        // Rows are indexed by the level being left. Past the table, each level adds the step
        // between rows 38 and 39 again, so rows 38 and 39 must exist.
        if (old < int(kGvLevelGrowthRowCount)) {
            // Max hp and mp are taken from the row as they stand, while the row's power and magic
            // are added to the bases.
            max_hp = rows[old].max_hp;
            max_mp = rows[old].max_mp;
            p.next_level_experience = rows[old].next_experience;
            power = p.base_physical_power + rows[old].power;
            magic = p.base_magic + rows[old].magic;
        } else {
            const GvLevelGrowthRow& r38 = rows[38];
            const GvLevelGrowthRow& r39 = rows[39];
            max_hp = p.max_hp + (r39.max_hp - r38.max_hp);
            max_mp = p.max_mp + (r39.max_mp - r38.max_mp);
            p.next_level_experience += r39.next_experience - r38.next_experience;
            power = p.base_physical_power + r39.power;
            magic = p.base_magic + r39.magic;
        }
        // Max hp and mp cap at 9999 and the bases at 999. Each level then recomputes stats, queues
        // notification 0 and plays the level-up sound.
        p.max_hp = uint16_t(max_hp >= 9999 ? 9999 : max_hp);
        p.max_mp = uint16_t(max_mp >= 9999 ? 9999 : max_mp);
        p.base_physical_power = cap999(power);
        p.base_magic = cap999(magic);
        player_recalculate_combat_stats();
        notify_enqueue(0, 0);
        sound_ref_play(audio_playback(), &player_sound_refs[2], 127);
    }
}

void player_increment_physical_power_training()
{
    // Notification 30 reports a physical power point; magic training uses 31.
    player_train(player_state.physical_power_training, player_state.base_physical_power, 30);
}

void player_increment_magic_training() { player_train(player_state.magic_training, player_state.base_magic, 31); }

void player_apply_fire_defense_boost()
{
    // The flag's +10 fire defense takes effect only when stats are next recomputed, which this
    // function does not do.
    player_state.fire_defense_timer = 500;
    player_state.status_flags |= player_status_fire_defense;
}
