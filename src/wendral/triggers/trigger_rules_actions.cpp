// The action builders: one row per action type, from its request to its stored entry with the texts it mints.
#include <cmath>
#include <utility>

#include "wendral/triggers/trigger_rules_internal.h"

namespace wendral::trigger_rules {

namespace {

// ---- the action dispatch ----

const std::string FLAG_DEFAULT = "1";

// Appends the message body that the MessageTo rows share; a row with a recipient puts that field
// in first and then calls this. A missing text and a null one both reach dict_text as nullopt, so
// they are treated alike. Without request values the entry gets 10 for seconds, false for
// clearview and 0 for start_delay.
void message_fields(Fields& f, Ctx& c) {
  const std::optional<json> text = c.p.get("text");
  // One dict_text call yields both halves: the first goes under "text", the second under
  // "KeyDict_text". They belong together, so take both from the same call.
  const auto [a, b] = dict_text(c.m, "text",
                                text && !text->is_null() ? std::optional<std::string>(str_of(*text)) : std::nullopt);
  put(f, "text", Value(a));
  put(f, "KeyDict_text", Value(b));
  put(f, "seconds", to_value(plain(c.p, "seconds", 10)));
  put(f, "clearview", to_value(yes_no(plain(c.p, "clearview", false), "clearview", c.label)));
  put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
}

// Does the same pairing for a field of any name: "comment" fills "comment" and "KeyDict_comment".
// A missing or null value still calls dict_text and puts both fields, so a builder that wants
// neither must skip the call itself, as radio_transmission does for an empty subtitle.
void minted(Fields& f, Ctx& c, const std::string& field, const std::optional<json>& value) {
  const auto [a, b] = dict_text(c.m, field,
                                value && !value->is_null() ? std::optional<std::string>(str_of(*value)) : std::nullopt);
  put(f, field, Value(a));
  put(f, "KeyDict_" + field, Value(b));
}

// The fallback is the text "1", not the number 1, because FLAG_DEFAULT is a string; the rows that
// use this share that default.
Value flag_of(Ctx& c) { return to_value(plain(c.p, "flag", FLAG_DEFAULT)); }

using Target = std::function<void(Fields&, Ctx&)>;

// Adds nothing, so the to-all sound and picture rows can use the same builders as the rows with a
// recipient.
Target no_target() {
  return [](Fields&, Ctx&) {};
}
// Used by the sound and picture rows, which read the side through coa. The message, mark and radio
// rows go through coalition_target instead, so the two are not interchangeable.
Target coa_target() {
  return [](Fields& f, Ctx& c) { put(f, "coalitionlist", Value(coa(c.p, c.label))); };
}
Target country_target() {
  return [](Fields& f, Ctx& c) { put(f, "countrylist", Value(country_ref(c.p, "country", c.label))); };
}
Target group_target() {
  return [](Fields& f, Ctx& c) { put(f, "group", Value(gid(c.m, c.p, c.label))); };
}
Target unit_target() {
  return [](Fields& f, Ctx& c) { put(f, "unit", Value(unit_ref(c.m, c.p, c.label))); };
}

// Wraps a Target into a complete builder: new fields, filled by t, then make_a under the
// predicate. Despite the name, t may put several fields. The predicate is captured as a bare
// pointer and the builder lives in a static table, so pass a string literal or something else that
// lives as long.
Branch one_field(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    return make_a(c.m, predicate, std::move(f));
  };
}

// Builds the three mark actions, with extra choosing the recipient field. The marker id goes under
// "value", and both "text" and "comment" are minted as pairs.
Branch mark_branch(const char* predicate, int extra) {  // 0 all, 1 coalition, 2 group
  return [predicate, extra](Ctx& c) {
    Fields f;
    std::string side;
    // The side is resolved before any text is minted but put in only after the zone, so the check
    // comes early while the field keeps its place in the entry.
    if (extra == 1) side = coalition_target(c.p, c.label, std::nullopt, true);
    seeded(f, "value", c.p, "marker_id", c.label);
    minted(f, c, "text", c.p.get("text"));
    put(f, "zone", Value(zid(c.m, c.p, c.label)));
    if (extra == 1) put(f, "coalitionlist", Value(side));
    if (extra == 2) put(f, "group", Value(gid(c.m, c.p, c.label)));
    put(f, "readonly", to_value(yes_no(plain(c.p, "readonly", false), "readonly", c.label)));
    minted(f, c, "comment", c.p.get("comment"));
    return make_a(c.m, predicate, std::move(f));
  };
}

// Serves both adding and removing a radio item. Removal needs just the recipient and the
// radiotext; adding also stores the flag and the value, which falls back to 1.
Branch radio_branch(const char* predicate, int target, bool add) {  // 0 none, 1 coalition, 2 group
  return [predicate, target, add](Ctx& c) {
    Fields f;
    // Passes "all" where the mark and message rows pass nullopt, so a radio item's side is read
    // under different terms than theirs.
    if (target == 1) put(f, "coalitionlist", Value(coalition_target(c.p, c.label, std::string("all"), false)));
    // Read before the group is resolved and before anything is minted, so a problem with the text
    // shows up ahead of one with the group.
    const json text = req(c.p, "radiotext", c.label);
    if (target == 2) put(f, "group", Value(gid(c.m, c.p, c.label)));
    minted(f, c, "radiotext", text);
    if (add) {
      put(f, "flag", flag_of(c));
      put(f, "value", to_value(plain(c.p, "value", 1)));
    }
    return make_a(c.m, predicate, std::move(f));
  };
}

// For actions centred on a zone: puts the resolved zone first, then lets rest append its own
// fields. The predicate pointer must outlive the builder, as in one_field.
Branch zone_of(const char* predicate, std::function<void(Fields&, Ctx&)> rest) {
  return [predicate, rest](Ctx& c) {
    Fields f;
    // Takes the request key "zone" through req and resolve_zone_id, whereas the mark rows use zid.
    put(f, "zone", Value(resolve_zone_id(c.m, req(c.p, "zone", c.label), c.label)));
    rest(f, c);
    return make_a(c.m, predicate, std::move(f));
  };
}

// Stores the bearing as text, so even the numeric fallback 0 goes in as a string, unlike altitude
// beside it.
Value bearing_of(Ctx& c) { return Value(str_of(plain(c.p, "bearing", 0))); }

// The recipient goes in first, then the file as the key res_key returns rather than the request's
// own value, then the delay.
Branch sound_branch(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    put(f, "file", Value(res_key(c.m, c.p, c.label)));
    put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
    return make_a(c.m, predicate, std::move(f));
  };
}

// Like sound_branch up to the file, but the remaining display fields come from pic_params, which
// also gets the label for its messages.
Branch picture_branch(const char* predicate, Target t) {
  return [predicate, t](Ctx& c) {
    Fields f;
    t(f, c);
    put(f, "file", Value(res_key(c.m, c.p, c.label)));
    pic_params(f, c.p, c.label);
    return make_a(c.m, predicate, std::move(f));
  };
}

// Has a builder of its own because its parameters depend on more checks than the shared ones make.
// Modulation, the switches, frequency and zone are dealt with before the first field is put, so a
// refusal there comes before res_key or minted is called.
TableRef radio_transmission(Ctx& c) {
  const std::string L = c.label;
  const json mod_given = plain(c.p, "modulation", "AM");
  // A modulation that is not a string becomes empty text and so fails the next test, while the
  // message still quotes what was given. Case and outer spaces do not matter: " fm " is read as
  // "FM".
  const std::string mod = mod_given.is_string() ? upper(trimmed(mod_given.get<std::string>())) : std::string();
  if (mod != "AM" && mod != "FM")
    refuse("RadioTransmission: modulation must be 'AM' or 'FM'; got " + lit(mod_given) + ".");
  const json loop = yes_no(plain(c.p, "loop", false), "loop", L);
  std::optional<json> mic = c.p.get("mic_effects");
  // Three outcomes are kept apart: true, false and not given. Null counts as not given, so it
  // skips yes_no and later adds no field.
  if (mic && !mic->is_null()) mic = yes_no(*mic, "mic_effects", L);
  std::optional<json> squelch = c.p.get("squelch_effects");
  if (squelch && !squelch->is_null()) {
    if (squelch->is_boolean() && !squelch->get<bool>())
      refuse("RadioTransmission: squelch_effects=false cannot be written. DCS's Mission Editor compiles a false "
             "value as the field's default, and squelch's default is on, so the transmission would run with squelch "
             "on while the trigger said off. Omit squelch_effects, or pass true.");
    squelch = yes_no(*squelch, "squelch_effects", L);
  }
  json freq = trigger_number(plain(c.p, "frequency_mhz", 124.0), "frequency_mhz", L);
  const std::optional<json> zone = c.p.get("zone_id");
  // Missing, null, true or false, a numeric 0 and blank text all count as no zone. The order
  // matters: the first test guards the dereferences after it, and is_number guards the numeric
  // read.
  const bool no_zone = !zone || zone->is_null() || zone->is_boolean() ||
                       (zone->is_number() && zone->get<double>() == 0) || blank_text(*zone);
  if (no_zone)
    refuse("RadioTransmission requires 'zone_id': the trigger zone the transmitter stands in (add_zone places one; "
           "list_zones shows the ids). DCS transmits from that zone's position, so a transmission with no zone is "
           "heard by no one.");
  // Dereferencing zone relies on refuse not returning, since a missing zone gets no further than
  // the check above.
  const std::int64_t zone_id = resolve_zone_id(c.m, *zone, L);
  Fields f;
  put(f, "file", Value(res_key(c.m, c.p, L)));
  put(f, "zone", Value(zone_id));
  // Stored as a boolean, not as text: AM is true and FM is false. The check above has already
  // ruled out other values.
  put(f, "modulation", Value(mod == "AM"));
  put(f, "loop", to_value(loop));
  // Turns a whole-valued float into an integer so it is stored without a fraction: the default
  // 124.0 becomes 124, while 251.5 stays a float.
  if (freq.is_number_float() && std::floor(freq.get<double>()) == freq.get<double>())
    freq = static_cast<std::int64_t>(freq.get<double>());
  put(f, "frequency", to_value(freq));
  put(f, "power", to_value(trigger_number(plain(c.p, "power", 100), "power", L, true)));
  put(f, "name", to_value(plain(c.p, "name", "")));
  put(f, "start_delay", to_value(trigger_number(plain(c.p, "start_delay", 0), "start_delay", L)));
  // Put only when given, so an omitted effect adds no field here instead of an explicit false.
  if (mic && !mic->is_null()) put(f, "mic_effects", to_value(*mic));
  if (squelch && !squelch->is_null()) put(f, "squelch_effects", to_value(*squelch));
  const std::optional<json> subtitle = c.p.get("subtitle");
  // A missing, null or empty subtitle mints nothing, and neither "text" nor "KeyDict_text" is put.
  // The message rows differ: they put both fields even without a text.
  if (subtitle && !subtitle->is_null() && !(subtitle->is_string() && subtitle->get<std::string>().empty()))
    minted(f, c, "text", subtitle);
  return make_a(c.m, "a_radio_transmission", std::move(f));
}

// The table behind both dispatch and the list of type names. It is built once, on the first call,
// and returned by reference, so the row pointers branch_for hands out stay usable for the rest of
// the run.
const std::vector<BranchRow>& action_branches() {
  static const std::vector<BranchRow> rows = [] {
    std::vector<BranchRow> r;
    // Registers one row: the type name, its builder and any extra tokens that should lead to the
    // same row.
    auto add = [&](std::string type, Branch b, std::vector<std::string> extra = {}) {
      add_row(r, type, std::move(b), extra);
    };
    add("MessageToAll", [](Ctx& c) {
      Fields f;
      message_fields(f, c);
      return make_a(c.m, "a_out_text_delay", std::move(f));
    });
    // Makes MessageToBlue and MessageToRed from one body. The lambda copies the pointer to the
    // literal, not the loop variable by reference, so each builder keeps its own side after the
    // loop ends.
    for (const char* side : {"blue", "red"}) {
      const std::string type = std::string("MessageTo") + (side[0] == 'b' ? "Blue" : "Red");
      add(type,
          [side](Ctx& c) {
            Fields f;
            put(f, "coalitionlist", Value(side));
            message_fields(f, c);
            return make_a(c.m, "a_out_text_delay_s", std::move(f));
          },
          {token_of(type) + "coalition"});
    }
    add("SetFlag", one_field("a_set_flag", [](Fields& f, Ctx& c) { put(f, "flag", flag_of(c)); }));
    add("ClearFlag", one_field("a_clear_flag", [](Fields& f, Ctx& c) { put(f, "flag", flag_of(c)); }));
    // Makes a flag-and-value filler with its own fallback: 10 for increase and decrease, 1 for
    // SetFlagValue.
    auto flag_value = [](json dflt) {
      return [dflt](Fields& f, Ctx& c) {
        put(f, "flag", flag_of(c));
        put(f, "value", to_value(plain(c.p, "value", dflt)));
      };
    };
    add("IncreaseFlag", one_field("a_inc_flag", flag_value(10)));
    add("DecreaseFlag", one_field("a_dec_flag", flag_value(10)));
    add("SetFlagValue", one_field("a_set_flag_value", flag_value(1)));
    add("DoScript",
        [](Ctx& c) {
          std::optional<std::string> script;
          // Tries the keys in this order and takes the first that is neither null nor an empty
          // string: with "script" empty and "lua" set to "x", the entry gets "x". Text made only
          // of spaces still counts as a script.
          for (const char* k : {"script", "lua", "code", "text"}) {
            const std::optional<json> v = c.p.get(k);
            if (v && !v->is_null() && !(v->is_string() && v->get<std::string>().empty())) {
              script = str_of(*v);
              break;
            }
          }
          if (!script) refuse("DoScript action requires a non-empty 'script' param.");
          Fields f;
          // The script is stored directly under "text" and is not minted, so there is no
          // KeyDict_text beside it.
          put(f, "text", Value(*script));
          return make_a(c.m, "a_do_script", std::move(f));
        },
        {"script", "lua", "runscript"});
    add("ActivateGroup", one_field("a_activate_group", group_target()));
    add("DeactivateGroup", one_field("a_deactivate_group", group_target()));
    add("Explosion", zone_of("a_explosion", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "volume", to_value(plain(c.p, "volume", 1000)));
        }));
    add("SetFlagRandom", one_field("a_set_flag_random", [](Fields& f, Ctx& c) {
          put(f, "flag", flag_of(c));
          put(f, "min_value", to_value(plain(c.p, "min_value", 0)));
          put(f, "max_value", to_value(plain(c.p, "max_value", 100)));
        }));
    add("MarkToAll", mark_branch("a_mark_to_all", 0));
    add("MarkToCoalition", mark_branch("a_mark_to_coalition", 1));
    add("MarkToGroup", mark_branch("a_mark_to_group", 2));
    add("AddRadioItem", radio_branch("a_add_radio_item", 0, true));
    add("AddRadioItemForCoalition", radio_branch("a_add_radio_item_for_coalition", 1, true));
    add("AddRadioItemForGroup", radio_branch("a_add_radio_item_for_group", 2, true));
    add("RemoveRadioItem", radio_branch("a_remove_radio_item", 0, false));
    add("RemoveRadioItemForCoalition", radio_branch("a_remove_radio_item_for_coalition", 1, false));
    add("RemoveRadioItemForGroup", radio_branch("a_remove_radio_item_for_group", 2, false));
    add("EndMission", [](Ctx& c) {
      Fields f;
      put(f, "winner", Value(winner(plain(c.p, "winner", ""))));
      minted(f, c, "text", c.p.get("text"));
      put(f, "start_delay", to_value(plain(c.p, "start_delay", 0)));
      return make_a(c.m, "a_end_mission", std::move(f));
    });
    // The file is stored as the request gives it; it does not go through res_key as the sound,
    // picture and script files do.
    add("LoadMission",
        one_field("a_load_mission", [](Fields& f, Ctx& c) { put(f, "file", to_value(req(c.p, "file", c.label))); }));
    add("GroupAIOff", one_field("a_group_off", group_target()));
    add("GroupAIOn", one_field("a_group_on", group_target()));
    add("GroupStop", one_field("a_group_stop", group_target()));
    add("GroupResume", one_field("a_group_resume", group_target()));
    add("UnitAIOff", one_field("a_unit_off", unit_target()));
    add("UnitAIOn", one_field("a_unit_on", unit_target()));
    add("UnitEmissionOff", one_field("a_unit_emission_off", unit_target()));
    add("UnitEmissionOn", one_field("a_unit_emission_on", unit_target()));
    // The field name is a parameter because the two AI task predicates store the same pair under
    // different names, "ai_task" and "set_ai_task".
    auto ai_task = [](const char* field) {
      return [field](Fields& f, Ctx& c) {
        const std::int64_t g = gid(c.m, c.p, c.label);
        const json index = req(c.p, "task_index", c.label);
        // The group must be resolved first, as the task index is looked up within it. The result
        // is a pair of integers.
        const json pair = ai_task_ref(c.m, g, index, c.label);
        TableRef t = Table::make();
        // The pair counts from 0 in JSON but from 1 in the stored table, so pair[0] goes to key 1
        // and pair[1] to key 2.
        t->set(Key(1), Value(pair[0].get<std::int64_t>()));
        t->set(Key(2), Value(pair[1].get<std::int64_t>()));
        put(f, field, Value(t));
      };
    };
    add("AITaskPush", one_field("a_ai_task", ai_task("ai_task")));
    add("AITaskSet", one_field("a_set_ai_task", ai_task("set_ai_task")));
    // Puts the recipient ahead of the message body; only the predicate and the Target differ from
    // row to row.
    auto message_to = [](const char* predicate, Target t) {
      return [predicate, t](Ctx& c) {
        Fields f;
        t(f, c);
        message_fields(f, c);
        return make_a(c.m, predicate, std::move(f));
      };
    };
    // Shares its predicate with MessageToBlue and MessageToRed; here the side comes from the
    // request instead of being fixed by the type.
    add("MessageToCoalition", message_to("a_out_text_delay_s", [](Fields& f, Ctx& c) {
          put(f, "coalitionlist", Value(coalition_target(c.p, c.label, std::nullopt, true)));
        }));
    add("MessageToCountry", message_to("a_out_text_delay_c", country_target()));
    add("MessageToGroup", message_to("a_out_text_delay_g", group_target()));
    add("MessageToUnit", message_to("a_out_text_delay_u", unit_target()));
    add("ExplodeUnit", one_field("a_explosion_unit", [](Fields& f, Ctx& c) {
          put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
          put(f, "volume", to_value(plain(c.p, "volume", 1000)));
        }));
    add("ExplodeWPMarker", zone_of("a_explosion_marker", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "name", to_value(plain(c.p, "name", "")));
        }));
    add("ExplodeWPMarkerOnUnit", one_field("a_explosion_marker_unit", [](Fields& f, Ctx& c) {
          put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "name", to_value(plain(c.p, "name", "")));
        }));
    add("IlluminatingBomb", zone_of("a_illumination_bomb", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
        }));
    // The colour falls back to 0 and passes through color() with the label; the flare and marker
    // rows do the same.
    add("SignalFlare", zone_of("a_signal_flare", [](Fields& f, Ctx& c) {
          put(f, "altitude", to_value(plain(c.p, "altitude", 1)));
          put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
          put(f, "bearing", bearing_of(c));
        }));
    add("SignalFlareOnUnit",
        one_field("a_signal_flare_unit",
                  [](Fields& f, Ctx& c) {
                    put(f, "unit", Value(unit_ref(c.m, c.p, c.label)));
                    put(f, "color", Value(color(plain(c.p, "color", 0), c.label)));
                    put(f, "bearing", bearing_of(c));
                  }),
        {"signalflareunit"});
    add("SetInternalCargo", one_field("a_set_internal_cargo", [](Fields& f, Ctx& c) {
          put(f, "cargo_mass", to_value(plain(c.p, "cargo_mass", 100)));
        }));
    add("FallInTemplate", one_field("a_fall_in_template", [](Fields& f, Ctx& c) {
          put(f, "group", Value(gid(c.m, c.p, c.label)));
          // No template library is read yet: with nothing to check against, a name is taken as given.
          put(f, "template", to_value(req(c.p, "template", c.label)));
        }));
    add("SceneryDestructionZone", [](Ctx& c) {
      // The level is read before the zone is resolved but put after it, so the zone stays the
      // first field.
      const json level = plain(c.p, "destruction_level", 0);
      Fields f;
      put(f, "zone", Value(resolve_zone_id(c.m, req(c.p, "zone", c.label), c.label)));
      put(f, "destruction_level", to_value(level));
      return make_a(c.m, "a_scenery_destruction_zone", std::move(f));
    });
    add("ZoneIncrementResize", zone_of("a_zone_increment_resize", [](Fields& f, Ctx& c) {
          put(f, "meters", to_value(plain(c.p, "meters", 1000)));
        }));
    // The extra tokens for sounds and pictures follow the predicate without its "a_" and
    // underscores: a_out_sound_s gives "outsounds".
    add("SoundToAll", sound_branch("a_out_sound", no_target()), {"outsound"});
    add("SoundToCoalition", sound_branch("a_out_sound_s", coa_target()), {"outsounds"});
    add("SoundToCountry", sound_branch("a_out_sound_c", country_target()), {"outsoundc"});
    add("SoundToGroup", sound_branch("a_out_sound_g", group_target()), {"outsoundg"});
    add("SoundToUnit", sound_branch("a_out_sound_u", unit_target()), {"outsoundu"});
    add("PictureToAll", picture_branch("a_out_picture", no_target()), {"outpicture"});
    add("PictureToCoalition", picture_branch("a_out_picture_s", coa_target()), {"outpictures"});
    add("PictureToCountry", picture_branch("a_out_picture_c", country_target()), {"outpicturec"});
    add("PictureToGroup", picture_branch("a_out_picture_g", group_target()), {"outpictureg"});
    add("PictureToUnit", picture_branch("a_out_picture_u", unit_target()), {"outpictureu"});
    add("DoScriptFile",
        one_field("a_do_script_file", [](Fields& f, Ctx& c) { put(f, "file", Value(res_key(c.m, c.p, c.label))); }),
        {"scriptfile"});
    add("CockpitHighlight", one_field("a_cockpit_highlight", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
          put(f, "element_name", to_value(req(c.p, "element_name", c.label)));
          put(f, "size_of_box", to_value(plain(c.p, "size_of_box", 0)));
        }));
    add("CockpitHighlightPosition", one_field("a_cockpit_highlight_position", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
          // The three coordinates go through seeded, with no fallback given here, while the box
          // sizes below fall back to 0.1 each.
          for (const char* k : {"in_cockpit_position_x", "in_cockpit_position_y", "in_cockpit_position_z"})
            seeded(f, k, c.p, k, c.label);
          for (const char* k : {"size_of_box_x", "size_of_box_y", "size_of_box_z"})
            put(f, k, to_value(plain(c.p, k, 0.1)));
        }));
    // Falls back to the same highlight_id, 0, as the two rows that create highlights, so leaving
    // the id out in both places refers to the same one.
    add("CockpitRemoveHighlight", one_field("a_cockpit_remove_highlight", [](Fields& f, Ctx& c) {
          put(f, "highlight_id", to_value(plain(c.p, "highlight_id", 0)));
        }));
    // radio_transmission already has a builder's signature, so it is registered directly without a
    // wrapper.
    add("RadioTransmission", radio_transmission, {"radiotrans"});
    return r;
  }();
  return rows;
}

}  // namespace

// Turns the request's action list into entries on the rule. entries_checked hands over a type and
// its parameters; the callback finds the row by token, builds the entry and adds it.
void apply_actions(Rule& rule, const json& actions, kestrix::Mission& m, std::string_view param) {
  entries_checked(actions, "action", false, param, [&](const std::string& type, ParamReads& p) {
    const std::string token = token_of(type);
    // Runs before the row lookup, so it also sees types that turn out to be unknown.
    validate_action_params(type, token, p.plain());
    const BranchRow* row = branch_for(action_branches(), token);
    if (!row) {
      // The cockpit highlights lead the list, as the editor's own action list has them.
      std::vector<std::string> names = {"CockpitHighlight", "CockpitHighlightPosition", "CockpitRemoveHighlight"};
      // Skips names starting with "Cockpit" because the three above are already listed. A new
      // action with that prefix must be added to that list by hand, or the message will leave it
      // out.
      for (const auto& r : action_branches())
        if (r.type.rfind("Cockpit", 0) != 0) names.push_back(r.type);
      refuse("Unknown action type " + lit(type) + ". Supported: " + join(names, ", ") + ".");
    }
    // The label is the row's own type, not the spelling in the request, so a request for "lua"
    // gets messages that speak of DoScript. Reading row here relies on refuse not returning.
    Ctx c{m, p, row->type};
    rule.add_action(row->build(c));
  });
}

// Builds an entry from a predicate and finished values, bypassing the type table and its parameter
// checks. The caller answers for field names, values and their order.
TableRef action_entry(kestrix::Mission& m, const std::string& predicate,
                      const std::vector<std::pair<std::string, Value>>& fields) {
  Fields f;
  for (const auto& [k, v] : fields) put(f, k, v);
  return make_a(m, predicate, std::move(f));
}

// Derived once from the dispatch table, so a new row needs no second list kept in step.
const std::vector<std::string>& ACTION_TYPES() {
  static const std::vector<std::string> t = types_of(action_branches());
  return t;
}

}  // namespace wendral::trigger_rules
