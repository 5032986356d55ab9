// The trigger tables: each predicate's type name, and what each action type accepts.
#include <algorithm>

#include "wendral/triggers/trigger_rules_internal.h"

namespace wendral::trigger_rules {

// ---- tables ----

const std::vector<std::pair<std::string, std::string>>& PREDICATE_TYPES() {
  // Built on the first call and kept for the life of the program, so references into it stay
  // valid. Condition and action predicates share this one list, which lets a lookup work without
  // knowing which kind of entry it holds. The list is scanned from the top, so if a predicate
  // stood in it twice the earlier row would win.
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"c_time_after", "TimeAfter"},
      {"c_time_before", "TimeBefore"},
      {"c_time_since_flag", "TimeSinceFlag"},
      {"c_flag_is_true", "FlagIsTrue"},
      {"c_flag_is_false", "FlagIsFalse"},
      {"c_flag_equals", "FlagEquals"},
      {"c_flag_less", "FlagIsLess"},
      {"c_flag_more", "FlagIsMore"},
      {"c_flag_equals_flag", "FlagEqualsFlag"},
      {"c_flag_less_flag", "FlagIsLessThanFlag"},
      {"c_group_dead", "GroupDead"},
      {"c_group_alive", "GroupAlive"},
      {"c_group_life_less", "GroupLifeLess"},
      {"c_unit_alive", "UnitAlive"},
      {"c_unit_dead", "UnitDead"},
      {"c_unit_damaged", "UnitDamaged"},
      {"c_unit_life_less", "UnitLifeLess"},
      {"c_part_of_group_in_zone", "PartOfGroupInZone"},
      {"c_all_of_group_in_zone", "AllOfGroupInZone"},
      {"c_all_of_group_out_zone", "AllOfGroupOutsideZone"},
      {"c_part_of_group_out_zone", "PartOfGroupOutsideZone"},
      {"c_unit_in_zone", "UnitInZone"},
      {"c_unit_out_zone", "UnitOutsideZone"},
      {"c_unit_in_zone_unit", "UnitInMovingZone"},
      {"c_unit_out_zone_unit", "UnitOutsideMovingZone"},
      {"c_all_of_coalition_in_zone", "AllOfCoalitionInZone"},
      {"c_all_of_coalition_out_zone", "AllOfCoalitionOutsideZone"},
      {"c_part_of_coalition_in_zone", "PartOfCoalitionInZone"},
      {"c_part_of_coalition_out_zone", "PartOfCoalitionOutsideZone"},
      {"c_unit_altitude_higher", "UnitAltitudeHigher"},
      {"c_unit_altitude_lower", "UnitAltitudeLower"},
      {"c_unit_altitude_higher_AGL", "UnitAltitudeHigherAGL"},
      {"c_unit_altitude_lower_AGL", "UnitAltitudeLowerAGL"},
      {"c_unit_speed_higher", "UnitSpeedHigher"},
      {"c_unit_speed_lower", "UnitSpeedLower"},
      {"c_unit_vertical_speed", "UnitVerticalSpeedWithin"},
      {"c_unit_bank", "UnitBankWithin"},
      {"c_unit_pitch", "UnitPitchWithin"},
      {"c_unit_heading", "UnitHeadingWithin"},
      {"c_bomb_in_zone", "BombInZone"},
      {"c_missile_in_zone", "MissileInZone"},
      {"c_signal_flare_in_zone", "SignalFlareInZone"},
      {"c_cargo_unhooked_in_zone", "CargoUnhookedInZone"},
      {"c_coalition_has_airdrome", "CoalitionHasAirdrome"},
      {"c_coalition_has_helipad", "CoalitionHasHelipad"},
      {"c_dead_zone", "MapObjectIsDead"},
      {"c_mission_score_higher", "MissionScoreHigher"},
      {"c_mission_score_lower", "MissionScoreLower"},
      {"c_player_score_less", "PlayerScoreLess"},
      {"c_player_score_more", "PlayerScoreMore"},
      {"c_random_less", "Random"},
      {"or", "Or"},
      {"c_argument_in_range", "ArgumentInRange"},
      {"c_indication_txt_equal_to", "IndicationTextEqual"},
      {"c_cockpit_highlight_visible", "CockpitHighlightVisible"},
      {"c_cockpit_param_equal_to", "CockpitParamEqual"},
      {"c_cockpit_param_is_equal_to_another", "CockpitParamEqualToAnother"},
      {"c_cockpit_param_in_range", "CockpitParamInRange"},
      {"a_out_text_delay", "MessageToAll"},
      {"a_out_text_delay_s", "MessageToCoalition"},
      {"a_out_text_delay_c", "MessageToCountry"},
      {"a_out_text_delay_g", "MessageToGroup"},
      {"a_out_text_delay_u", "MessageToUnit"},
      {"a_set_flag", "SetFlag"},
      {"a_clear_flag", "ClearFlag"},
      {"a_inc_flag", "IncreaseFlag"},
      {"a_dec_flag", "DecreaseFlag"},
      {"a_set_flag_value", "SetFlagValue"},
      {"a_set_flag_random", "SetFlagRandom"},
      {"a_do_script", "DoScript"},
      {"a_do_script_file", "DoScriptFile"},
      {"a_activate_group", "ActivateGroup"},
      {"a_deactivate_group", "DeactivateGroup"},
      {"a_explosion", "Explosion"},
      {"a_mark_to_all", "MarkToAll"},
      {"a_mark_to_coalition", "MarkToCoalition"},
      {"a_mark_to_group", "MarkToGroup"},
      {"a_add_radio_item", "AddRadioItem"},
      {"a_add_radio_item_for_coalition", "AddRadioItemForCoalition"},
      {"a_add_radio_item_for_group", "AddRadioItemForGroup"},
      {"a_remove_radio_item", "RemoveRadioItem"},
      {"a_remove_radio_item_for_coalition", "RemoveRadioItemForCoalition"},
      {"a_remove_radio_item_for_group", "RemoveRadioItemForGroup"},
      {"a_end_mission", "EndMission"},
      {"a_load_mission", "LoadMission"},
      {"a_group_off", "GroupAIOff"},
      {"a_group_on", "GroupAIOn"},
      {"a_group_stop", "GroupStop"},
      {"a_group_resume", "GroupResume"},
      {"a_unit_off", "UnitAIOff"},
      {"a_unit_on", "UnitAIOn"},
      {"a_unit_emission_off", "UnitEmissionOff"},
      {"a_unit_emission_on", "UnitEmissionOn"},
      {"a_ai_task", "AITaskPush"},
      {"a_set_ai_task", "AITaskSet"},
      {"a_explosion_unit", "ExplodeUnit"},
      {"a_explosion_marker", "ExplodeWPMarker"},
      {"a_explosion_marker_unit", "ExplodeWPMarkerOnUnit"},
      {"a_illumination_bomb", "IlluminatingBomb"},
      {"a_signal_flare", "SignalFlare"},
      {"a_signal_flare_unit", "SignalFlareOnUnit"},
      {"a_set_internal_cargo", "SetInternalCargo"},
      {"a_fall_in_template", "FallInTemplate"},
      {"a_scenery_destruction_zone", "SceneryDestructionZone"},
      {"a_zone_increment_resize", "ZoneIncrementResize"},
      {"a_remove_scene_objects", "RemoveSceneObjects"},
      {"a_effect_smoke", "Smoke"},
      {"a_out_sound", "SoundToAll"},
      {"a_out_sound_s", "SoundToCoalition"},
      {"a_out_sound_c", "SoundToCountry"},
      {"a_out_sound_g", "SoundToGroup"},
      {"a_out_sound_u", "SoundToUnit"},
      {"a_out_picture", "PictureToAll"},
      {"a_out_picture_s", "PictureToCoalition"},
      {"a_out_picture_c", "PictureToCountry"},
      {"a_out_picture_g", "PictureToGroup"},
      {"a_out_picture_u", "PictureToUnit"},
      {"a_cockpit_highlight", "CockpitHighlight"},
      {"a_cockpit_highlight_position", "CockpitHighlightPosition"},
      {"a_cockpit_remove_highlight", "CockpitRemoveHighlight"},
      {"a_radio_transmission", "RadioTransmission"},
  };
  return t;
}

// Turns an entry's predicate into its type name by a linear scan of PREDICATE_TYPES. With
// predicate "c_random_less" the result is "Random"; a predicate that has no row comes back as it
// stands.
std::string construct(const Table& entry) {
  const Value* p = entry.find(Key("predicate"));
  // An entry with no predicate, or with one that is not text, goes on as empty text instead of
  // failing.
  const std::string predicate = p && p->if_text() ? *p->if_text() : std::string();
  for (const auto& [pred, type] : PREDICATE_TYPES())
    if (pred == predicate) return type;
  // The raw predicate is the fallback, so a caller cannot tell from the result alone whether a row
  // was found.
  return predicate;
}

// Merges the three name lists into one sorted set, so a name that occurs in several of them
// appears once. For MarkToGroup that is zone_id, then group_id and group, then comment, marker_id,
// readonly and text: seven names. Which of them are mandatory is lost here; describe keeps that
// distinction.
std::set<std::string> ActionParams::all_names() const {
  std::set<std::string> out(required.begin(), required.end());
  out.insert(optional.begin(), optional.end());
  // Each group of alternatives adds all its spellings, not just the first one.
  for (const auto& g : one_of) out.insert(g.begin(), g.end());
  return out;
}

// Builds one line of text in a fixed order: required names sorted, then the groups of
// alternatives, then optional names sorted. For Explosion the result is "zone (required),
// altitude, volume".
std::string ActionParams::describe() const {
  std::vector<std::string> pieces;
  // Sorting works on copies because the method is const and the record is shared by whoever looks
  // it up.
  std::vector<std::string> req(required.begin(), required.end());
  std::sort(req.begin(), req.end());
  for (const auto& n : req) pieces.push_back(n + " (required)");
  // A group's names are not sorted, so the first name in the record is the first one shown. For
  // MessageToGroup this piece reads "group_id | group (required, one of)".
  for (const auto& g : one_of) pieces.push_back(join(g, " | ") + " (required, one of)");
  std::vector<std::string> opt(optional.begin(), optional.end());
  std::sort(opt.begin(), opt.end());
  // Optional names carry no suffix; the missing "(required)" is what marks them as optional.
  for (const auto& n : opt) pieces.push_back(n);
  return pieces.empty() ? "(this action takes no parameters)" : join(pieces, ", ");
}

// Pairs each lookup token with the parameter record of its action type. An immediately called
// lambda fills the list once, on first use, and it is const afterwards, so action_params can hand
// out pointers into it.
const std::vector<std::pair<std::string, ActionParams>>& ACTION_PARAMS() {
  static const std::vector<std::pair<std::string, ActionParams>> table = [] {
    using V = std::vector<std::string>;
    // These lists are shared between rows, so a name added to one of them is accepted by each
    // action whose row uses it. In a row's record the three positions are required names, groups
    // of alternatives, and optional names; the same list means something different in another
    // position.
    const V msg = {"clearview", "seconds", "start_delay", "text"};
    const V mark = {"comment", "marker_id", "readonly", "text"};
    const V pic = {"clearview", "horz_alignment", "seconds", "size", "size_units", "start_delay", "vert_alignment"};
    // Used inside the second position of a record, where it forms one group: one of the spellings
    // is needed, not both.
    const V group = {"group_id", "group"};
    const V unit = {"unit_name", "unit_id", "unit"};
    // The same two names in opposite order. all_names gives the same set for either; the order
    // shows in describe, where MessageToCoalition lists "coalition | coalitionlist" and
    // SoundToCoalition lists "coalitionlist | coalition".
    const V coa_first = {"coalition", "coalitionlist"};
    const V coalist_first = {"coalitionlist", "coalition"};
    // type, aliases, record
    const std::vector<std::tuple<std::string, V, ActionParams>> rows = {
        {"MessageToAll", {}, {{}, {}, msg}},
        {"MessageToBlue", {"messagetobluecoalition"}, {{}, {}, msg}},
        {"MessageToRed", {"messagetoredcoalition"}, {{}, {}, msg}},
        {"SetFlag", {}, {{}, {}, {"flag"}}},
        {"ClearFlag", {}, {{}, {}, {"flag"}}},
        {"IncreaseFlag", {}, {{}, {}, {"flag", "value"}}},
        {"DecreaseFlag", {}, {{}, {}, {"flag", "value"}}},
        {"SetFlagValue", {}, {{}, {}, {"flag", "value"}}},
        {"DoScript", {"lua", "runscript", "script"}, {{}, {}, {"code", "lua", "script", "text"}}},
        {"ActivateGroup", {}, {{}, {group}, {}}},
        {"DeactivateGroup", {}, {{}, {group}, {}}},
        {"Explosion", {}, {{"zone"}, {}, {"altitude", "volume"}}},
        {"SetFlagRandom", {}, {{}, {}, {"flag", "max_value", "min_value"}}},
        {"MarkToAll", {}, {{"zone_id"}, {}, mark}},
        {"MarkToCoalition", {}, {{"zone_id"}, {coa_first}, mark}},
        {"MarkToGroup", {}, {{"zone_id"}, {group}, mark}},
        {"AddRadioItem", {}, {{"radiotext"}, {}, {"flag", "value"}}},
        {"AddRadioItemForCoalition", {}, {{"radiotext"}, {}, {"coalition", "coalitionlist", "flag", "value"}}},
        {"AddRadioItemForGroup", {}, {{"radiotext"}, {group}, {"flag", "value"}}},
        {"RemoveRadioItem", {}, {{"radiotext"}, {}, {}}},
        {"RemoveRadioItemForCoalition", {}, {{"radiotext"}, {}, {"coalition", "coalitionlist"}}},
        {"RemoveRadioItemForGroup", {}, {{"radiotext"}, {group}, {}}},
        {"EndMission", {}, {{}, {}, {"start_delay", "text", "winner"}}},
        {"LoadMission", {}, {{"file"}, {}, {}}},
        {"GroupAIOff", {}, {{}, {group}, {}}},
        {"GroupAIOn", {}, {{}, {group}, {}}},
        {"GroupStop", {}, {{}, {group}, {}}},
        {"GroupResume", {}, {{}, {group}, {}}},
        {"UnitAIOff", {}, {{}, {unit}, {}}},
        {"UnitAIOn", {}, {{}, {unit}, {}}},
        {"UnitEmissionOff", {}, {{}, {unit}, {}}},
        {"UnitEmissionOn", {}, {{}, {unit}, {}}},
        {"CockpitHighlight", {}, {{"element_name"}, {}, {"highlight_id", "size_of_box"}}},
        {"CockpitHighlightPosition",
         {},
         {{},
          {},
          {"highlight_id", "in_cockpit_position_x", "in_cockpit_position_y", "in_cockpit_position_z", "size_of_box_x",
           "size_of_box_y", "size_of_box_z"}}},
        {"CockpitRemoveHighlight", {}, {{}, {}, {"highlight_id"}}},
        {"AITaskPush", {}, {{"task_index"}, {group}, {}}},
        {"AITaskSet", {}, {{"task_index"}, {group}, {}}},
        {"MessageToCoalition", {}, {{}, {coa_first}, msg}},
        {"MessageToCountry", {}, {{"country"}, {}, msg}},
        {"MessageToGroup", {}, {{}, {group}, msg}},
        {"MessageToUnit", {}, {{}, {unit}, msg}},
        {"ExplodeUnit", {}, {{}, {unit}, {"volume"}}},
        {"ExplodeWPMarker", {}, {{"zone"}, {}, {"altitude", "color", "name"}}},
        {"ExplodeWPMarkerOnUnit", {}, {{}, {unit}, {"color", "name"}}},
        {"IlluminatingBomb", {}, {{"zone"}, {}, {"altitude"}}},
        {"SignalFlare", {}, {{"zone"}, {}, {"altitude", "bearing", "color"}}},
        {"SignalFlareOnUnit", {"signalflareunit"}, {{}, {unit}, {"bearing", "color"}}},
        {"SetInternalCargo", {}, {{}, {}, {"cargo_mass"}}},
        {"FallInTemplate", {}, {{"template"}, {group}, {}}},
        {"SceneryDestructionZone", {}, {{"zone"}, {}, {"destruction_level"}}},
        {"ZoneIncrementResize", {}, {{"zone"}, {}, {"meters"}}},
        {"SoundToAll", {"outsound"}, {{"resource_key"}, {}, {"start_delay"}}},
        {"SoundToCoalition", {"outsounds"}, {{"resource_key"}, {coalist_first}, {"start_delay"}}},
        {"SoundToCountry", {"outsoundc"}, {{"country", "resource_key"}, {}, {"start_delay"}}},
        {"SoundToGroup", {"outsoundg"}, {{"resource_key"}, {group}, {"start_delay"}}},
        {"SoundToUnit", {"outsoundu"}, {{"resource_key"}, {unit}, {"start_delay"}}},
        {"PictureToAll", {"outpicture"}, {{"resource_key"}, {}, pic}},
        {"PictureToCoalition", {"outpictures"}, {{"resource_key"}, {coalist_first}, pic}},
        {"PictureToCountry", {"outpicturec"}, {{"country", "resource_key"}, {}, pic}},
        {"PictureToGroup", {"outpictureg"}, {{"resource_key"}, {group}, pic}},
        {"PictureToUnit", {"outpictureu"}, {{"resource_key"}, {unit}, pic}},
        {"DoScriptFile", {"scriptfile"}, {{"resource_key"}, {}, {}}},
        {"RadioTransmission",
         {"radiotrans"},
         {{"resource_key", "zone_id"},
          {},
          {"frequency_mhz", "loop", "mic_effects", "modulation", "name", "power", "squelch_effects", "start_delay",
           "subtitle"}}},
    };
    // Flattens the rows so that a type and its aliases become separate entries with equal records.
    // DoScript has three aliases and so yields four entries, while SetFlag has none and yields
    // one.
    std::vector<std::pair<std::string, ActionParams>> out;
    for (const auto& [type, aliases, rec] : rows) {
      // The type name goes through token_of, but aliases are stored exactly as the row spells
      // them. A new alias must therefore be written in the form that callers look up, as the
      // present ones are: lower case, without separators.
      out.emplace_back(token_of(type), rec);
      // Each alias gets its own copy of the record, since the rows are gone once the lambda
      // returns.
      for (const auto& a : aliases) out.emplace_back(a, rec);
    }
    return out;
  }();
  return table;
}

// Compares the token exactly, with no folding of case or spelling, so the caller has to pass a
// finished token: "outsound" finds the SoundToAll record and "OutSound" finds nothing. The pointer
// refers to the static table, stays valid until the program ends and must not be deleted.
const ActionParams* action_params(std::string_view token) {
  for (const auto& [t, rec] : ACTION_PARAMS())
    if (t == token) return &rec;
  // Null means the token has no record at all. That differs from a record with empty lists, which
  // describe would report as an action without parameters.
  return nullptr;
}

}  // namespace wendral::trigger_rules
