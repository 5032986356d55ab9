// The Mission Editor's opening changes to a mission read from a file, as named steps of the opening
// pipeline, and its save steps for opened missions (needModules left out). Each step lists what it changed,
// so a user can see why a saved file differs from the file opened.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/pipeline.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::ed_load {

using ordered_json = nlohmann::ordered_json;

// What an opening step works on: the mission, and the sentences saying what the running step changed.
struct OpenContext {
  kestrix::Mission& mission;
  std::vector<std::string> changed;
};
using OpeningPipeline = kestrix::Pipeline<OpenContext>;

// The opening steps in the editor's order: old_names, radio_texts, neutrals_task, radios,
// property_defaults, datalinks. Other modules put their own steps in by name.
OpeningPipeline& opening_pipeline();

// Runs the opening steps once on a mission just read from a file (nothing for a mission without the file's
// table). A step that fails is skipped: the mission opens and the answer names the step and why.
// Returns {"changes": [{step, count, changes: [the first 50 sentences]}], "failed": [{step, error, message}]},
// steps that changed nothing left out.
ordered_json on_open(kestrix::Mission& mission, const OpeningPipeline& steps = opening_pipeline());

// Opening steps.
// Files below version 19 hold group, unit and waypoint names as dictionary keys: the names become the keys'
// DEFAULT texts and the keys leave every language, the store keeping what each language held under them and
// each node the key it was named by, which a save writes back (name_keys). The file's names are not changed.
// First of all, a key counter below a number a key of the file holds is raised to it.
void old_names(OpenContext& ctx);
// A radio transmission action without a text takes a new empty text key.
void radio_texts(OpenContext& ctx);
// A mission without the neutral side's task text takes a new empty text key for it.
void neutrals_task(OpenContext& ctx);
// An aircraft with a radio table takes every radio and default channel of its type's panel it lacks.
void radios(OpenContext& ctx);
// An aircraft takes its type's property defaults it lacks (player-only ones only when a person flies it).
void property_defaults(OpenContext& ctx);
// Flights led by a datalink type: the property setup of their editbox properties, then each unit's link
// table where it lacks one, entered into its flight-mates' tables (never twice).
void datalinks(OpenContext& ctx);

// Save step: an opened mission is written without `needModules`, which the editor's save never writes.
void need_modules(model_rules::SaveContext& ctx);

// The text Lua 5.1's tostring gives a number.
std::string lua_tostring(const kestrix::Value& v);
// Whether a person flies the unit (skill "Client" or "Player").
bool human(const kestrix::Table& unit);

}  // namespace wendral::ed_load
