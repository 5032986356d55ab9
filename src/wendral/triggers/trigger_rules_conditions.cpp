// The condition builders: one row per condition type, from its request to its stored entry.
#include <tuple>
#include <utility>

#include "wendral/triggers/trigger_rules_internal.h"

namespace wendral::trigger_rules {

// ---- the condition dispatch ----

namespace {

// Serves the three time conditions. Only TimeSinceFlag sets with_flag, which puts the flag ahead
// of the seconds; seconds falls back to 10.
Branch time_branch(const char* predicate, bool with_flag) {
  return [predicate, with_flag](Ctx& c) {
    Fields f;
    if (with_flag) seeded(f, "flag", c.p, "flag", c.label);
    put(f, "seconds", to_value(plain(c.p, "seconds", 10)));
    return make_c(predicate, std::move(f));
  };
}

// Covers conditions made of an optional group or unit followed by simple values. Each pair is the
// stored field name and then the request key. The last two arguments are positional, so unit
// conditions must pass false for group first: `{}, false, true` stores just the unit.
Branch seeded_branch(const char* predicate, std::vector<std::pair<std::string, std::string>> fields,
                     bool group = false, bool unit = false) {
  return [predicate, fields, group, unit](Ctx& c) {
    Fields f;
    if (group) put(f, "group", Value(gid(c.m, c.p, c.label)));
    if (unit) put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    for (const auto& [field, key] : fields) seeded(f, field, c.p, key, c.label);
    return make_c(predicate, std::move(f));
  };
}

// Resolves the group before the zone, so when both are wrong the group is reported first. The four
// group and zone conditions differ only in predicate.
Branch group_zone_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    put(f, "group", Value(gid(c.m, c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

// Handles fixed zones and, when moving is true, zones tied to a second unit. That unit is stored
// under "zoneunit", apart from the watched one under "unit".
Branch unit_zone_branch(const char* predicate, bool moving) {
  return [predicate, moving](Ctx& c) {
    Fields f;
    std::optional<std::int64_t> zone_unit;
    // The "zone_" argument makes unit_ref read the zone's own unit rather than the watched one. It
    // is resolved first but put last, so its errors come before those of the watched unit.
    if (moving) zone_unit = unit_ref(c.m, c.p, c.label, "zone_");
    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    // The dereference holds because zone_unit is filled under the same moving test above.
    if (moving) put(f, "zoneunit", Value(*zone_unit));
    return make_c(predicate, std::move(f));
  };
}

// Stores a unitType besides the side and the zone, which the group and unit zone conditions do not
// have.
Branch coalition_zone_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    put(f, "coalitionlist", Value(coa(c.p, c.label)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    put(f, "unitType", Value(unit_type(c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

// The unit state conditions: (field, key, seeded or the plain fallback).
struct Limit {
  // field is the name in the stored entry and key the name in the request; they often differ, as
  // with "speedU" read from "speed".
  std::string field, key;
  std::optional<json> fallback;  // none: seeded
};

// Puts the unit first and then the limits in the order listed, so a pair of bounds keeps its
// minimum ahead of its maximum.
Branch unit_state_branch(const char* predicate, std::vector<Limit> limits) {
  return [predicate, limits](Ctx& c) {
    Fields f;
    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
    for (const Limit& l : limits) {
      // An engaged fallback makes the limit optional with that value; an empty one hands the key
      // to seeded. The test is whether a fallback exists, not what it holds, so a fallback of 0 or
      // false would still count.
      if (l.fallback) put(f, l.field, to_value(plain(c.p, l.key, *l.fallback)));
      else seeded(f, l.field, c.p, l.key, c.label);
    }
    return make_c(predicate, std::move(f));
  };
}

// Bombs and missiles share this shape but use different stored names for type and count, so both
// names are parameters. The lambda copies the pointers, which must therefore point to string
// literals or other lasting text.
Branch weapon_branch(const char* predicate, const char* type_field, const char* count_field, const char* what) {
  return [=](Ctx& c) {
    Fields f;
    // With no type_dict, ws_type receives an empty object rather than null; what tells it whether
    // a bomb or a missile is meant.
    put(f, type_field, ws_type(plain(c.p, "type_dict", json::object()), what, c.label));
    put(f, count_field, to_value(plain(c.p, "count", 1)));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    return make_c(predicate, std::move(f));
  };
}

Branch mission_score_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    // Passes an extra true to coa that the coalition zone conditions leave out, so the side is not
    // read on quite the same terms here.
    put(f, "coalitionlist", Value(coa(c.p, c.label, true)));
    put(f, "score", to_value(plain(c.p, "score", 50)));
    return make_c(predicate, std::move(f));
  };
}

// Accepts either "score" or "scores" in the request but stores the result under "scores".
Branch player_score_branch(const char* predicate) {
  return [predicate](Ctx& c) {
    Fields f;
    const std::optional<json> score = c.p.get("score");
    // A "score" that is not null wins: with score 200 and scores 50, the entry gets 200. A null
    // score falls through to "scores", and with neither the value is 100.
    json v = score && !score->is_null() ? *score : plain(c.p, "scores", 100);
    put(f, "scores", to_value(v));
    return make_c(predicate, std::move(f));
  };
}

// A cockpit condition: fields in order, each required text or seeded number.
Branch cockpit_branch(const char* predicate, std::vector<std::tuple<std::string, std::string, bool>> fields) {
  return [predicate, fields](Ctx& c) {
    Fields f;
    // The third item decides how the value is read: true takes it through req, false through
    // seeded. Fields are put in the order of the list.
    for (const auto& [field, key, required] : fields) {
      if (required) put(f, field, to_value(req(c.p, key, c.label)));
      else seeded(f, field, c.p, key, c.label);
    }
    return make_c(predicate, std::move(f));
  };
}

// Built once on first use and then only read. Both the dispatch and the list of supported names
// come from it, so adding a row here is enough to make a condition known to both.
const std::vector<BranchRow>& condition_branches() {
  static const std::vector<BranchRow> rows = [] {
    std::vector<BranchRow> r;
    auto add = [&](std::string type, Branch b, std::vector<std::string> extra = {}) {
      add_row(r, type, std::move(b), extra);
    };
    add("TimeAfter", time_branch("c_time_after", false));
    add("TimeBefore", time_branch("c_time_before", false));
    add("TimeSinceFlag", time_branch("c_time_since_flag", true));
    add("FlagIsTrue", seeded_branch("c_flag_is_true", {{"flag", "flag"}}));
    add("FlagIsFalse", seeded_branch("c_flag_is_false", {{"flag", "flag"}}));
    add("FlagEquals", seeded_branch("c_flag_equals", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagIsLess", seeded_branch("c_flag_less", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagIsMore", seeded_branch("c_flag_more", {{"flag", "flag"}, {"value", "value"}}));
    add("FlagEqualsFlag", seeded_branch("c_flag_equals_flag", {{"flag", "flag"}, {"flag2", "flag2"}}));
    add("FlagIsLessThanFlag", seeded_branch("c_flag_less_flag", {{"flag", "flag"}, {"flag2", "flag2"}}));
    add("GroupDead", seeded_branch("c_group_dead", {}, true));
    add("GroupAlive", seeded_branch("c_group_alive", {}, true));
    add("GroupLifeLess", seeded_branch("c_group_life_less", {{"percent", "percent"}}, true));
    add("UnitAlive", seeded_branch("c_unit_alive", {}, false, true));
    add("UnitDead", seeded_branch("c_unit_dead", {}, false, true));
    add("UnitDamaged", seeded_branch("c_unit_damaged", {}, false, true));
    add("UnitLifeLess", seeded_branch("c_unit_life_less", {{"percent", "percent"}}, false, true));
    // The extra token lets "groupinzone" reach this row; of the four group and zone conditions it
    // means the one satisfied by part of the group.
    add("PartOfGroupInZone", group_zone_branch("c_part_of_group_in_zone"), {"groupinzone"});
    add("AllOfGroupInZone", group_zone_branch("c_all_of_group_in_zone"));
    add("AllOfGroupOutsideZone", group_zone_branch("c_all_of_group_out_zone"));
    add("PartOfGroupOutsideZone", group_zone_branch("c_part_of_group_out_zone"));
    add("UnitInZone", unit_zone_branch("c_unit_in_zone", false));
    add("UnitOutsideZone", unit_zone_branch("c_unit_out_zone", false));
    add("UnitInMovingZone", unit_zone_branch("c_unit_in_zone_unit", true));
    add("UnitOutsideMovingZone", unit_zone_branch("c_unit_out_zone_unit", true));
    add("AllOfCoalitionInZone", coalition_zone_branch("c_all_of_coalition_in_zone"));
    add("AllOfCoalitionOutsideZone", coalition_zone_branch("c_all_of_coalition_out_zone"));
    add("PartOfCoalitionInZone", coalition_zone_branch("c_part_of_coalition_in_zone"));
    add("PartOfCoalitionOutsideZone", coalition_zone_branch("c_part_of_coalition_out_zone"));
    add("UnitAltitudeHigher", unit_state_branch("c_unit_altitude_higher", {{"altitude", "altitude", std::nullopt}}));
    add("UnitAltitudeLower", unit_state_branch("c_unit_altitude_lower", {{"altitude", "altitude", std::nullopt}}));
    // The AGL variants fall back to 1 when no altitude is given, while the two rows above leave a
    // missing altitude to seeded.
    add("UnitAltitudeHigherAGL", unit_state_branch("c_unit_altitude_higher_AGL", {{"altitude", "altitude", json(1)}}));
    add("UnitAltitudeLowerAGL", unit_state_branch("c_unit_altitude_lower_AGL", {{"altitude", "altitude", json(1)}}));
    add("UnitSpeedHigher", unit_state_branch("c_unit_speed_higher", {{"speedU", "speed", std::nullopt}}));
    add("UnitSpeedLower", unit_state_branch("c_unit_speed_lower", {{"speedU", "speed", std::nullopt}}));
    add("UnitVerticalSpeedWithin",
        unit_state_branch("c_unit_vertical_speed", {{"min_unit_vertical_speed", "min_speed", std::nullopt},
                                                    {"max_unit_vertical_speed", "max_speed", std::nullopt}}));
    add("UnitBankWithin", unit_state_branch("c_unit_bank", {{"min_unit_bank", "min_bank", std::nullopt},
                                                            {"max_unit_bank", "max_bank", std::nullopt}}));
    add("UnitPitchWithin", unit_state_branch("c_unit_pitch", {{"min_unit_pitch", "min_pitch", std::nullopt},
                                                              {"max_unit_pitch", "max_pitch", std::nullopt}}));
    // Only the upper bound has a fallback: a request with just min_heading 90 stores 360 as the
    // maximum.
    add("UnitHeadingWithin", unit_state_branch("c_unit_heading", {{"min_unit_heading", "min_heading", std::nullopt},
                                                                  {"max_unit_heading", "max_heading", json(360)}}));
    add("BombInZone", weapon_branch("c_bomb_in_zone", "typebomb", "numbombs", "bomb"));
    add("MissileInZone", weapon_branch("c_missile_in_zone", "typemissile", "nummissiles", "missile"));
    add("SignalFlareInZone", [](Ctx& c) {
      Fields f;
      // Without a colour, or with a null one, no flare_color field is put at all. The flare
      // actions differ: they fall back to 0.
      if (const auto col = c.p.get("color"); col && !col->is_null())
        put(f, "flare_color", Value(color(*c.p.get("color"), c.label, "conditions")));
      // The request key is "count", as for bombs and missiles, but the stored name is "numflares".
      put(f, "numflares", to_value(plain(c.p, "count", 1)));
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_signal_flare_in_zone", std::move(f));
    });
    add("CargoUnhookedInZone", [](Ctx& c) {
      Fields f;
      // cargo_ref already returns something put accepts, so it is not wrapped in Value as the zone
      // id is.
      put(f, "cargo", cargo_ref(c.m, req(c.p, "cargo_id", c.label), c.label));
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_cargo_unhooked_in_zone", std::move(f));
    });
    add("CoalitionHasAirdrome", [](Ctx& c) {
      Fields f;
      // Uses coa_id where the zone and score conditions use coa, though the result is stored under
      // the same "coalitionlist" name. Keep the two helpers apart when copying a row.
      put(f, "coalitionlist", Value(coa_id(c.p, c.label)));
      put(f, "airdromelist", Value(airdrome_ref(c.m, req(c.p, "airdrome_id", c.label), c.label)));
      return make_c("c_coalition_has_airdrome", std::move(f));
    });
    add("CoalitionHasHelipad", [](Ctx& c) {
      Fields f;
      put(f, "coalitionlist", Value(coa_id(c.p, c.label)));
      put(f, "helipadlist", Value(helipad_ref(c.m, req(c.p, "helipad_id", c.label), c.label)));
      return make_c("c_coalition_has_helipad", std::move(f));
    });
    // The zone is the only thing stored: the entry names no map object of its own.
    add("MapObjectIsDead", [](Ctx& c) {
      Fields f;
      put(f, "zone", Value(zid(c.m, c.p, c.label)));
      return make_c("c_dead_zone", std::move(f));
    });
    add("MissionScoreHigher", mission_score_branch("c_mission_score_higher"));
    add("MissionScoreLower", mission_score_branch("c_mission_score_lower"));
    add("PlayerScoreLess", player_score_branch("c_player_score_less"));
    add("PlayerScoreMore", player_score_branch("c_player_score_more"));
    // The predicate is c_random_less, with percent falling back to 10.
    add("Random", [](Ctx& c) {
      Fields f;
      put(f, "percent", to_value(plain(c.p, "percent", 10)));
      return make_c("c_random_less", std::move(f));
    });
    // Reads nothing from the request and stores no fields; its predicate is plain "or", without
    // the "c_" prefix of the other rows.
    add("Or", [](Ctx&) { return make_c("or", {}); });
    // The bounds are read from "min_value" and "max_value" but stored as "_min" and "_max";
    // CockpitParamInRange reads the same keys and stores "_min2" and "_max2".
    add("ArgumentInRange", cockpit_branch("c_argument_in_range", {{"argument", "argument", false},
                                                                  {"_min", "min_value", false},
                                                                  {"_max", "max_value", false}}));
    add("IndicationTextEqual", cockpit_branch("c_indication_txt_equal_to", {{"indicator_id", "indicator_id", false},
                                                                            {"element_name", "element_name", true},
                                                                            {"element_value", "element_value", true}}));
    add("CockpitHighlightVisible",
        cockpit_branch("c_cockpit_highlight_visible", {{"highlight_id", "highlight_id", false}}));
    // The request's "parameter" is stored as "cockpit_param" and its "value" as "value_text"; both
    // are read through req.
    add("CockpitParamEqual",
        cockpit_branch("c_cockpit_param_equal_to", {{"cockpit_param", "parameter", true}, {"value_text", "value", true}}));
    add("CockpitParamEqualToAnother", cockpit_branch("c_cockpit_param_is_equal_to_another",
                                                     {{"cockpit_param", "parameter", true},
                                                      {"cockpit_param2", "parameter2", true}}));
    add("CockpitParamInRange", cockpit_branch("c_cockpit_param_in_range", {{"cockpit_param", "parameter", true},
                                                                           {"_min2", "min_value", false},
                                                                           {"_max2", "max_value", false}}));
    return r;
  }();
  return rows;
}

}  // namespace

// Follows the path of apply_actions, but adds to a ConditionTarget, passes true to entries_checked
// where actions pass false, and has no separate parameter validation before the row lookup.
void apply_conditions(ConditionTarget& rule, const json& conditions, kestrix::Mission& m, std::string_view param) {
  entries_checked(conditions, "condition", true, param, [&](const std::string& type, ParamReads& p) {
    const BranchRow* row = branch_for(condition_branches(), token_of(type));
    // The row is dereferenced just below, so this relies on refuse not returning. The names listed
    // come from the table itself, with no special order for the cockpit rows.
    if (!row) refuse("Unknown condition type " + lit(type) + ". Supported: " + supported(condition_branches()) + ".");
    // Uses the row's type as the label, so a request for "groupinzone" gets messages that speak of
    // PartOfGroupInZone.
    Ctx c{m, p, row->type};
    rule.add_condition(row->build(c));
  });
}

// Computed on the first call from the dispatch table and then kept; callers get a reference to
// that one list.
const std::vector<std::string>& CONDITION_TYPES() {
  static const std::vector<std::string> t = types_of(condition_branches());
  return t;
}

}  // namespace wendral::trigger_rules
