// Tests of the action database read from a test install: offer table, task layers, offer check,
// automatic actions, options, per-unit actions, target types, and the unavailable paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../dcs/dcs_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"

namespace {

using namespace wendral::dcs_task_filter;
namespace fs = std::filesystem;

// Runs the action database queries against a small fixture install and compares their answers,
// often as dumped text so that key order counts too. The fixture class points DCS_INSTALL_PATH at
// that install and puts in two lookups that stand for the aircraft catalogue and the export data.
// The database record is cached, so a test that changes the path has to drop the cache before it
// reads again. Two plain tests hand Lua text straight to the parsers, without an install. The
// later tests take the install or its file away, or damage it, and check both the quiet answers
// and the refusal require_db throws.
const std::string FIXTURE = std::string(WENDRAL_TEST_FIXTURES) + "/dcs-actions";

// Reads in binary mode, so the bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a JSON array of strings in the order given. A single name still gives an array, so
// list({"CAS"}) is ["CAS"].
Json list(std::initializer_list<const char*> items) {
  Json out = Json::array();
  for (const char* s : items) out.push_back(s);
  return out;
}

// Holds the state the database tests share. The cache and both lookups live outside the object, so
// they are set before each test and cleared after it; otherwise one test's airframes or cached
// record would reach the next.
class ActionDb : public dcs_test::DcsMachine {
 protected:
  // The base set-up comes first, then the path, then the cache is cleared, so that the first query
  // of the test reads the fixture install.
  void SetUp() override {
    DcsMachine::SetUp();
    env.set("DCS_INSTALL_PATH", FIXTURE);
    clear_cache();
    // The second field is the helicopter flag, which decides the category of the layer 1 answer.
    // Mod-Heli lists CAS twice and has no default, Bare has no task list at all, and an unknown id
    // gives nothing: one airframe for each way the answer can differ.
    set_airframe_lookup([](std::string_view id) -> std::optional<Airframe> {
      if (id == "F-16C_50") return Airframe{"F-16C_50", false, std::vector<std::string>{"CAP", "CAS"}, "CAP"};
      if (id == "Christen Eagle II") return Airframe{"Christen Eagle II", false, std::vector<std::string>{"Reconnaissance", "Transport"}, "Nothing"};
      if (id == "Mod-Heli") return Airframe{"Mod-Heli", true, std::vector<std::string>{"Transport", "CAS", "CAS"}, std::nullopt};
      if (id == "Bare") return Airframe{"Bare", false, std::nullopt, std::nullopt};
      return std::nullopt;
    });
    // A row left without tasks makes the answer fall back to the airframe's own list, as for
    // Mod-Heli. The F-16C_50 row spells one task in two ways, and the Christen Eagle II row has
    // tasks but no default.
    set_export_task_lookup([](std::string_view id) {
      ExportTaskRow row;
      if (id == "F-16C_50") {
        row.tasks = std::vector<std::string>{"CAP", "SEAD", "Anti-ship Strike", "CAS", "Antiship Strike", "AFAC"};
        row.default_task = "CAP";
      }
      if (id == "Christen Eagle II") row.tasks = std::vector<std::string>{"Transport", "Reconnaissance"};
      return row;
    });
  }
  // Empty lookups are the state of a program where no catalogue was installed. The base is taken
  // down last, the reverse of the set-up order.
  void TearDown() override {
    clear_cache();
    set_airframe_lookup({});
    set_export_task_lookup({});
    DcsMachine::TearDown();
  }
  // An install tree whose action database holds the given text.
  std::string install_with(const std::string& db_text) {
    // Writes the file only. The caller still has to set DCS_INSTALL_PATH to the returned folder
    // and clear the cache.
    std::string root = install("other");
    tmp.file("other/MissionEditor/modules/me_action_db.lua", db_text);
    return root;
  }
  std::string fixture_text() { return slurp(FIXTURE + "/MissionEditor/modules/me_action_db.lua"); }
};

// Checks the parsed record itself, whose tables are keyed by category, section and group task.
TEST_F(ActionDb, ReadsTheOfferTable) {
  const Database& d = db();
  ASSERT_TRUE(d.available) << d.reason.value_or("");
  EXPECT_EQ(&d, &db());  // cached, the same record
  EXPECT_EQ(d.source, wendral::dcs_paths::join(FIXTURE, ACTION_DB));
  using Set = std::set<std::string>;
  // The two tables hold the same offers under different names: table has the task ids the mission
  // uses, action_ids the ActionId names, so LANDING here stands beside Land there.
  EXPECT_EQ(d.table.at({"plane", "TASK", "CAS"}), (Set{"AttackGroup", "Land", "Orbit"}));
  EXPECT_EQ(d.action_ids.at({"plane", "TASK", "CAS"}), (Set{"ATTACK_GROUP", "LANDING", "ORBIT"}));
  // A dead reference is dropped alone; the entries around it stay.
  EXPECT_EQ(d.table.at({"plane", "ENROUTE_TASK", "CAS"}), (Set{"EngageGroup", "EngageTargets"}));
  EXPECT_EQ(d.dead_references_dropped, std::vector<std::string>{"DISABLED_ACTION"});
  // An empty own list is present with nothing in it.
  EXPECT_EQ(d.table.at({"plane", "ENROUTE_TASK", "Ground Attack"}), Set{});
  // Lists written as a variable are resolved, each name to its task id.
  EXPECT_EQ(d.table.at({"plane", "COMMAND", "Default"}), (Set{"EPLRS", "Script"}));
  EXPECT_EQ(d.table.at({"vehicle", "COMMAND", "Default"}), (Set{"EPLRS", "Script"}));
  // Lists written as variables are also recorded by key, so a reader of the record can tell them
  // from lists written in place. The keys come in sorted order, helicopter before plane before
  // vehicle.
  EXPECT_EQ(d.resolved_from_variables,
            (std::vector<ActionKey>{{"helicopter", "COMMAND", "Default"}, {"plane", "COMMAND", "Default"}, {"vehicle", "COMMAND", "Default"}}));
  // The editor's deletions.
  EXPECT_FALSE(d.table.count({"plane", "TASK", "Airborne"}));
  // A deletion has to reach both tables. Were the key left in one of them, the lookup would not
  // fall back to the Default list for Airborne.
  EXPECT_FALSE(d.action_ids.count({"helicopter", "TASK", "Airborne"}));
  EXPECT_EQ(d.ed_deletions_applied, (std::vector<ActionKey>{{"helicopter", "TASK", "Airborne"}, {"plane", "TASK", "Airborne"}}));
  // Option ids in the table's order, a negative and a shared number kept.
  EXPECT_EQ(d.option_ids.dump(),
            R"({"ROE":0,"REACTION_ON_THREAT":1,"ALARM_STATE":9,"PROHIBIT_AB":16,"FORMATION_INTERVAL":30,"SILENCE":7,"RADIO_SILENCE":7})");
  // The per-unit list keeps the order of the file; sorted, ACTIVATE_ICLS would come first.
  EXPECT_EQ(d.for_unit.at("ship"), (std::vector<std::string>{"ACTIVATE_TACAN", "ACTIVATE_ICLS", "ACTIVATE_LINK4"}));
}

// Checks how an action's Lua description becomes a record with a kind, a task id, an optional key
// and default parameters.
TEST_F(ActionDb, ActionSpecifications) {
  const Specs& s = db().specs;
  struct Case {
    const char* name;
    const char* kind;
    Json task_id, key;
    // The expected parameters are JSON text, so the order of keys and the form of numbers are
    // compared as well: 300.0 stays a floating-point number and 2000 a whole one. A reference such
    // as AI.Task is kept as an __enum__ object. The SCRIPT row needs the longer raw-string
    // delimiter, because its text contains a closing bracket followed by a quote.
    const char* params;
  } cases[] = {
      {"ORBIT", "TASK", "Orbit", nullptr, R"({"pattern":{"__enum__":"AI","name":"Task"},"altitude":2000})"},
      {"LANDING", "TASK", "Land", nullptr, R"({"durationFlag":false,"duration":300.0})"},
      {"ENGAGE_TARGETS", "ENROUTE_TASK", "EngageTargets", "CAS", R"({"targetTypes":[],"priority":0,"maxDistEnabled":true})"},
      {"EPLRS", "COMMAND", "EPLRS", nullptr, R"({"value":true,"groupId":0})"},
      {"SCRIPT", "COMMAND", "Script", nullptr, R"~({"command":"trigger.action.outText(\\'hi\\', 10)"})~"},
      {"ROE", "OPTION", "Option", nullptr, R"({"name":0})"},
      {"PROHIBIT_AB", "OPTION", "Option", nullptr, R"({"name":16})"},
  };
  for (const auto& c : cases) {
    const ActionSpec* spec = s.find(c.name);
    // Stops the test here when the action is missing, since the lines below read through the
    // pointer.
    ASSERT_TRUE(spec) << c.name;
    EXPECT_EQ(spec->kind, c.kind) << c.name;
    EXPECT_EQ(spec->task_id, c.task_id) << c.name;
    EXPECT_EQ(spec->key, c.key) << c.name;
    EXPECT_EQ(spec->params.dump(), c.params) << c.name;
  }
  // The names are not sorted; in a sorted list ENGAGE_TARGETS would stand before ORBIT.
  EXPECT_EQ(s.names.front(), "ORBIT");
  // An action without a specification is what makes its entry in an offer list a dead reference,
  // dropped in the test above.
  EXPECT_FALSE(s.find("DISABLED_ACTION"));
}

// Feeds the specification parser one entry for each unusual way of writing, without a database or
// an install.
TEST(ActionSpecsText, EdgeForms) {
  const std::string text =
      "local OptionName = {\n  ROE = 0,\n}\n"
      "[ActionId.A] = { type = ActionType.TASK, task = { id = 'X', params = { someVariable } } },\n"
      "[ActionId.B] = { task = { id = 'Y', params = { 1, 2 } } },\n"
      "[ActionId.C] = { name = 'no task', id = 'Zed' },\n"
      "[ActionId.D] = { type = ActionType.OPTION, task = { params = { a = 1 } } },\n"
      "[ActionId.E] = { task = { id = 'E', params = someTable } },\n"
      "[ActionId.F] = declareCommand('Fcmd', a, b),\n"
      "[ActionId.G] = declareCommand('Gcmd', a, b, { text = 'never closed }),\n"
      "[ActionId.NOOPT] = declareFlagOption(OptionName.NOOPT, a, b, { x = 1 }),\n"
      "[ActionId.H] = { task = { id = 'H' } }\n"
      "later = { type = ActionType.COMMAND }\n";
  Specs s = action_specs(text);
  // A bare variable inside the braces has no known value, so it adds nothing and the parameters
  // stay an empty object.
  EXPECT_EQ(s.find("A")->params, Json::object());
  // Values without keys make an array instead of an object.
  EXPECT_EQ(s.find("B")->params.dump(), "[1,2]");
  // Without a task table the id is taken from the entry itself.
  EXPECT_EQ(s.find("C")->task_id, "Zed");
  // The search for a type ends where the next entry begins. Otherwise C would take the OPTION that
  // belongs to D.
  EXPECT_EQ(s.find("C")->kind, std::nullopt);
  // An entry of kind OPTION that names no task id gets the id Option.
  EXPECT_EQ(s.find("D")->task_id, "Option");
  // Parameters given as a variable's name are kept as a reference to it, so they can be told from
  // an empty table.
  EXPECT_EQ(s.find("E")->params.dump(), R"({"__ref__":"someTable"})");
  // A declareCommand call takes its task id from the first argument; with no table among the
  // arguments the parameters are empty.
  EXPECT_EQ(s.find("F")->params, Json::object());
  EXPECT_EQ(s.find("F")->task_id, "Fcmd");
  // The string in G's table is never closed, so the table cannot be read. The id before it is
  // still kept, and the entries after it are still found.
  EXPECT_EQ(s.find("G")->params, Json::object());
  EXPECT_EQ(s.find("G")->task_id, "Gcmd");
  // OptionName lists only ROE here, so there is no number for NOOPT and no name is added to the
  // parameters. A known option gets one, as ROE gets name 0 in the test above.
  EXPECT_EQ(s.find("NOOPT")->params.dump(), R"({"x":1})");
  EXPECT_EQ(s.find("NOOPT")->task_id, "Option");
  EXPECT_EQ(s.find("H")->kind, "COMMAND");  // the last entry runs to the end of the text
}

// Layer 2 answers what a group of a category and task may be given. Each section looks for the
// task's own list first and takes the Default list only when there is none.
TEST_F(ActionDb, Layer2FallsBackSectionBySection) {
  // The category is trimmed, lower-cased and taken in the plural too, so this text is read as
  // plane.
  Json cas = actions_for("  Planes ", "CAS");
  ASSERT_EQ(cas["available"], true);
  EXPECT_EQ(cas["category"], "plane");
  EXPECT_EQ(cas["task"], list({"AttackGroup", "Land", "Orbit"}));
  EXPECT_EQ(cas["enroute_task"], list({"EngageGroup", "EngageTargets"}));
  EXPECT_EQ(cas["command"], list({"EPLRS", "Script"}));
  // Options have no task id of their own: their ActionId names stand in the list.
  EXPECT_EQ(cas["option"], list({"FORMATION_INTERVAL", "PROHIBIT_AB", "REACTION_ON_THREAT", "ROE"}));
  // Only the offered options are listed here, in the order of the option table, while the name
  // list above is sorted. ALARM_STATE and the two silence options are left out because planes are
  // not offered them.
  EXPECT_EQ(cas["option_ids"].dump(), R"({"ROE":0,"REACTION_ON_THREAT":1,"PROHIBIT_AB":16,"FORMATION_INTERVAL":30})");
  EXPECT_EQ(cas["action_ids"]["option"], list({"FORMATION_INTERVAL", "PROHIBIT_AB", "REACTION_ON_THREAT", "ROE"}));
  // Records for each section where its list came from. CAS has its own task and en-route lists,
  // but commands and options come from Default; one own list is enough for has_own_action_list.
  EXPECT_EQ(cas["action_list_source"].dump(), R"({"task":"own","enroute_task":"own","command":"default","option":"default"})");
  EXPECT_EQ(cas["has_own_action_list"], true);
  EXPECT_EQ(cas["not_answered_here"], LAYER2_NOT_ANSWERED);
  std::vector<std::string> keys;
  for (auto it = cas.begin(); it != cas.end(); ++it) keys.push_back(it.key());
  // The order of the keys is part of the answer, so the names are gathered by iteration and
  // compared as a list.
  EXPECT_EQ(keys, (std::vector<std::string>{"available", "reason", "category", "group_task", "not_answered_here", "task",
                                            "enroute_task", "command", "option", "action_ids", "action_list_source",
                                            "has_own_action_list", "option_ids"}));

  Json ga = actions_for("plane", "Ground Attack");  // an empty own en-route list stays empty
  // Empty and absent differ: an own list with nothing in it means that nothing is offered, so
  // Default must not fill it.
  EXPECT_EQ(ga["enroute_task"], Json::array());
  EXPECT_EQ(ga["action_list_source"]["enroute_task"], "own");
  EXPECT_EQ(ga["task"], list({"AttackGroup", "Orbit"}));

  // Group tasks are compared exactly, unlike categories, so cas finds no list of its own.
  EXPECT_EQ(actions_for("plane", "cas")["has_own_action_list"], false);
  EXPECT_EQ(actions_for("HELI", "Airborne")["task"], list({"Land", "Orbit"}));  // deleted own list: Default

  // An unknown category is not refused. It comes back as written, capital included, with empty
  // lists.
  Json tank = actions_for("Tank", "CAS");
  EXPECT_EQ(tank["category"], "Tank");
  EXPECT_EQ(tank["task"], Json::array());
  EXPECT_EQ(tank["has_own_action_list"], false);
  EXPECT_EQ(tank["option_ids"], Json::object());
}

// The offer check looks a task id up in the lists of layer 2 and, when it is not there, names the
// group tasks that do offer it.
TEST_F(ActionDb, OfferCheck) {
  EXPECT_EQ(check("plane", "CAS", "Land").dump(),
            R"({"checked":true,"offered":true,"action_list_source":{"task":"own","enroute_task":"own","command":"default","option":"default"}})");
  // Ground Attack has an empty en-route list of its own, so EngageGroup is refused there although
  // CAS on the same category offers it.
  Json no = check("plane", "Ground Attack", "EngageGroup");
  EXPECT_EQ(no["offered"], false);
  EXPECT_EQ(no["offered_by_group_tasks"], list({"CAS"}));
  EXPECT_EQ(no["message"],
            "DCS's Mission Editor does not offer 'EngageGroup' on a plane group whose task is 'Ground Attack'. DCS IGNORES "
            "an action the editor does not offer -- no error on load, and an empty Advanced Waypoint Actions panel. Group "
            "tasks that do offer it: CAS.");
  // A ship group is asked about without a group task, so the message speaks of the Default list.
  // No group task offers Orbit, and the closing sentence that would name such tasks is left out.
  Json none = check("ship", std::nullopt, "Orbit");
  EXPECT_EQ(none["offered_by_group_tasks"], Json::array());
  EXPECT_EQ(none["message"],
            "DCS's Mission Editor does not offer 'Orbit' on a ship group, which has no group task of its own -- DCS's "
            "Default action list is what applies. DCS IGNORES an action the editor does not offer -- no error on load, "
            "and an empty Advanced Waypoint Actions panel.");
  EXPECT_EQ(check("plane", "SEAD", "EngageTargets")["offered"], true);  // Default en-route list
  // The alternatives come from the task's own lists: Land is in the CAS list of planes.
  EXPECT_EQ(check("plane", "SEAD", "Land")["offered_by_group_tasks"], list({"CAS"}));
}

// Layer 1 answers which group tasks an airframe may have, taking the export row first and the
// airframe's own list when the row has none.
TEST_F(ActionDb, Layer1TasksOfAnAirframe) {
  Json f16 = tasks_for_airframe("F-16C_50");
  // Six tasks in the row become five, sorted: Anti-ship Strike and Antiship Strike are brought to
  // one spelling and then counted once.
  EXPECT_EQ(f16.dump(),
            R"({"available":true,"reason":null,"aircraft_type":"F-16C_50","category":"plane",)"
            R"("tasks":["AFAC","Antiship Strike","CAP","CAS","SEAD"],"default_task":"CAP",)"
            R"~("source":"ED unit.Tasks via ed_export_data (the running Mission Editor)","not_answered_here":")~" +
                std::string(LAYER1_NOT_ANSWERED) + "\"}");
  Json eagle = tasks_for_airframe("Christen Eagle II");
  EXPECT_EQ(eagle["tasks"], list({"Reconnaissance", "Transport"}));
  EXPECT_EQ(eagle["default_task"], "Nothing");  // the class's default, not in the list
  // The export row for this id is empty, so the airframe's Transport, CAS, CAS is used, which
  // sorted and without the repeat is CAS, Transport. The source text has to differ too, since it
  // names where the list came from.
  Json mod = tasks_for_airframe("Mod-Heli");
  EXPECT_EQ(mod["category"], "helicopter");
  EXPECT_EQ(mod["tasks"], list({"CAS", "Transport"}));
  EXPECT_EQ(mod["default_task"], nullptr);
  EXPECT_NE(mod["source"], f16["source"]);
  EXPECT_EQ(tasks_for_airframe("Su-99").dump(), R"({"available":false,"reason":"no airframe named 'Su-99'"})");
  EXPECT_EQ(tasks_for_airframe("Bare")["reason"], "'Bare' carries no task list");
  // An airframe can also be handed over directly, and then no lookup has to know its id.
  EXPECT_EQ(tasks_for_airframe(Airframe{"Given", true, std::vector<std::string>{"Transport"}, "Transport"})["tasks"],
            list({"Transport"}));
  // With no lookup set, the reason says the catalogue is absent; it must not claim that the
  // airframe does not exist.
  set_airframe_lookup({});
  EXPECT_EQ(tasks_for_airframe("F-16C_50")["reason"],
            "the mission model's airframe tables cannot be loaded: the aircraft catalogue is not installed");
}

// Layer 3 lists the actions the editor adds by itself. The group task's actions come first, then
// those of Default, and from tells the two apart.
TEST_F(ActionDb, Layer3AutomaticActions) {
  Json cas = auto_actions_for("aircraft", "CAS");
  ASSERT_EQ(cas["available"], true);
  EXPECT_EQ(cas["table_used"], "plane");
  const Json& a = cas["actions"];
  // Stops before the indexing below if an action is missing.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].dump(),
            R"({"action_id":"ENGAGE_TARGETS","kind":"ENROUTE_TASK","task_id":"EngageTargets","key":"CAS",)"
            R"("params":{"targetTypes":[],"priority":0,"maxDistEnabled":true},"value":["Helicopters","Fighters"],)"
            R"("auto":true,"from":"group_task"})");
  // An automatic option combines the option's number from the specification, name 1, with the
  // value from the table, value 2. The outer value stays null because the value already stands in
  // params.
  EXPECT_EQ(a[1].dump(),
            R"({"action_id":"REACTION_ON_THREAT","kind":"OPTION","task_id":"Option","key":null,)"
            R"("params":{"name":1,"value":2},"value":null,"auto":true,"from":"group_task"})");
  EXPECT_EQ(a[2]["action_id"], "ROE");
  EXPECT_EQ(a[2]["params"].dump(), R"({"name":0,"value":2})");
  EXPECT_EQ(a[2]["from"], "default");

  Json def = auto_actions_for("plane", "Default");  // only the first pass
  // Asked for Default itself, the second pass would add the same action again, so it is skipped
  // and the one action counts as group_task.
  ASSERT_EQ(def["actions"].size(), 1u);
  EXPECT_EQ(def["actions"][0]["from"], "group_task");

  Json ground = auto_actions_for("ground", "Ground Attack");
  ASSERT_EQ(ground["actions"].size(), 2u);
  EXPECT_EQ(ground["actions"][0]["action_id"], "EPLRS");
  EXPECT_EQ(ground["actions"][0]["params"].dump(), R"({"value":true,"groupId":0})");
  EXPECT_EQ(ground["actions"][0]["value"], true);
  EXPECT_EQ(ground["actions"][1]["params"].dump(), R"({"name":9,"value":0})");

  EXPECT_EQ(auto_actions_for("ship", "Default")["actions"], Json::array());
  Json heli = auto_actions_for("helicopter", "CAS");
  // There is no automatic table for helicopters, so the one named all is used and named in the
  // answer, even though it gives no actions here.
  EXPECT_EQ(heli["table_used"], "all");
  EXPECT_EQ(heli["actions"], Json::array());
  EXPECT_EQ(heli["not_answered_here"], LAYER3_NOT_ANSWERED);
  EXPECT_EQ(for_unit_actions("ship"), (std::vector<std::string>{"ACTIVATE_TACAN", "ACTIVATE_ICLS", "ACTIVATE_LINK4"}));
  // This lookup takes the category exactly as the table writes it, without the spellings the layer
  // functions accept.
  EXPECT_TRUE(for_unit_actions("Ship").empty());
}

// Gives the automatic-action parser a small table whose lines are laid out in ways that are easy
// to misread.
TEST(AutoActionsText, LineRules) {
  const std::string text =
      "local OptionName = {\n  ROE = 0,\n}\n"
      "local noTargetTypesX = { a = 'A', b = 'B' }\n"
      "local autoActions = {\n"
      "  ['plane'] = {\n"
      "    { data = ActionId.ORPHAN },\n"
      "    ['CAS'] = {\n"
      "      { data = ActionId.ONE, value = false }, { data = ActionId.TWO, value = noTargetTypesX },\n"
      "      makeWrappedAction('Option', { name = OptionName.ROE, value = OptionValue.ANY, x = Foo.BAR }), { data = ActionId.THREE, value = 12 },\n"
      "      makeWrappedAction('Option', {\n"
      "        name = OptionName.MISSING,\n"
      "      }),\n"
      "      makeWrappedAction('Option', 5),\n"
      "    },\n"
      "      [\"Quoted\"] = {\n"
      "    },\n"
      "    ['Empty'] = {},\n"
      "  },\n"
      "}\n";
  auto t = parse_auto_actions(text);
  const auto& cas = t.at({"plane", "CAS"});
  // The five are ONE, TWO, THREE and the two wrapped options with a table. ORPHAN stands before
  // the first task header and is not counted for CAS, and the wrapped call with 5 in place of a
  // table adds nothing.
  ASSERT_EQ(cas.size(), 5u);
  EXPECT_EQ(cas[0].dump(), R"({"action_id":"ONE","via":"createAutoActionById","value":false})");
  // A value that names a local table is replaced by the strings of that table.
  EXPECT_EQ(cas[1]["value"].dump(), R"(["A","B"])");
  EXPECT_EQ(cas[2]["action_id"], "THREE");  // ids before the wrapped option of the same line
  // A number stays text here, while false above became a boolean.
  EXPECT_EQ(cas[2]["value"], "12");
  // OptionName.ROE is resolved to its number, 0. Other dotted names keep only their last part, so
  // OptionValue.ANY gives ANY and Foo.BAR gives BAR.
  EXPECT_EQ(cas[3].dump(), R"({"action_id":"ROE","via":"makeWrappedAction","params":{"name":0,"value":"ANY","x":"BAR"}})");
  // This call runs over three lines and is still read as one. An option name without a number
  // gives null, and the action is kept.
  EXPECT_EQ(cas[4]["params"].dump(), R"({"name":null})");
  // A task opened and closed on one line is present with no actions, which is not the same as
  // being absent.
  EXPECT_EQ(t.at({"plane", "Empty"}), std::vector<Json>{});
  EXPECT_FALSE(t.count({"plane", "Quoted"}));
  // Text without the autoActions table raises LayoutChanged, so a changed file cannot pass for one
  // with no automatic actions.
  EXPECT_THROW(parse_auto_actions("availableActions = {}"), LayoutChanged);
}

TEST_F(ActionDb, OptionNamesAndValues) {
  Json ids = option_ids();
  ids["ROE"] = 99;  // a copy
  EXPECT_EQ(option_ids()["ROE"], 0);
  auto names = option_id_to_name();
  // SILENCE and RADIO_SILENCE share number 7, so the reverse map can hold only one of them.
  EXPECT_EQ(names.at(7), "RADIO_SILENCE");  // the later of two names wins
  EXPECT_EQ(names.at(30), "FORMATION_INTERVAL");

  // The values of ROE depend on the category, so without one there is nothing to give.
  EXPECT_EQ(option_values("ROE"), Json::object());
  Json plane = option_values("ROE", "plane");
  EXPECT_EQ(plane.dump(),
            R"({"list":[0,1,2,3,4],"default":1,"names":{"ROE_WEAPON_FREE":0,"ROE_OPEN_FIRE_WEAPON_FREE":1,)"
            R"("ROE_OPEN_FIRE":2,"ROE_RETURN_FIRE":3,"ROE_WEAPON_HOLD":4}})");
  EXPECT_EQ(option_values("ROE", "planes"), plane);
  EXPECT_EQ(option_values("ROE", "aircraft"), plane);
  // Plural and alias are accepted, but a capital letter is not, unlike in actions_for.
  EXPECT_EQ(option_values("ROE", "Plane"), Json::object());
  EXPECT_EQ(option_values("ALARM_STATE", "ground")["list"], Json::parse("[0,1,2]"));
  EXPECT_EQ(option_values("ALARM_STATE", "naval")["default"], 2);
  Json reaction = option_values("REACTION_ON_THREAT", "ship");  // not per category: the category is ignored
  // The null entry of the list is kept, so the list has four items while names has three.
  EXPECT_EQ(reaction["list"], Json::parse("[0,1,2,null]"));
  EXPECT_EQ(reaction["names"].size(), 3u);
  // A flag or a numeric option has no list of values; kind tells a caller which fields to expect.
  EXPECT_EQ(option_values("PROHIBIT_AB").dump(), R"({"default":true,"kind":"flag"})");
  EXPECT_EQ(option_values("FORMATION_INTERVAL").dump(), R"({"min":50,"max":1000,"default":200,"units":"m","kind":"numeric"})");
  EXPECT_EQ(option_values("NOPE", "plane"), Json::object());
}

// The target types come from a table for the category, or from the one named all when the category
// has none.
TEST_F(ActionDb, DefaultTargetTypes) {
  Json heli = default_target_types_for("Helicopters", "CAS");
  EXPECT_EQ(heli.dump(),
            R"({"available":true,"reason":null,"category":"helicopter","group_task":"CAS",)"
            R"("target_types":["Helicopters","Ground Units"],"resolved_from":"helicopter","not_answered_here":")" +
                std::string(TARGET_TYPES_NOT_ANSWERED) + "\"}");
  // Helicopters have a table, so a task missing from it gives null although all has a row for
  // Escort. The choice is made once per category, not per task.
  EXPECT_EQ(default_target_types_for("helicopter", "Escort")["target_types"], nullptr);  // no second look in all
  Json plane = default_target_types_for("Aircraft", "Escort");
  // The answer keeps the category that was asked for and names separately the table that was used.
  EXPECT_EQ(plane["resolved_from"], "all");
  EXPECT_EQ(plane["category"], "plane");
  EXPECT_EQ(plane["target_types"], list({"Planes"}));
  EXPECT_EQ(default_target_types_for("Tank", "CAS")["category"], "Tank");
  EXPECT_EQ(default_target_types_for("ship", "cas")["target_types"], nullptr);
  // A row without readable types gives null, not an empty list.
  EXPECT_EQ(default_target_types_for("ship", "SEAD")["target_types"], nullptr);        // empty row
  EXPECT_EQ(default_target_types_for("ship", "Multi line")["target_types"], nullptr);  // over several lines
}

// ---- The unavailable paths ------------------------------------------------------------------------------

TEST_F(ActionDb, NoInstallIsACachedAnswerAndARefusal) {
  // Unsets the path before clearing the cache, so that the next query looks again and finds no
  // install.
  env.set("DCS_INSTALL_PATH", std::nullopt);
  clear_cache();
  EXPECT_EQ(actions_for("plane", "CAS").dump(), R"({"available":false,"reason":"no DCS installation found"})");
  EXPECT_EQ(check("plane", "CAS", "Orbit").dump(), R"({"checked":false,"unavailable":true,"reason":"no DCS installation found"})");
  EXPECT_EQ(auto_actions_for("plane", "CAS").dump(), R"({"available":false,"reason":"no DCS installation found"})");
  EXPECT_EQ(default_target_types_for("plane", "CAS").dump(), R"({"available":false,"reason":"no DCS installation found"})");
  // The plain lookups answer with empty containers when there is no database; require_db is the
  // one that throws.
  EXPECT_EQ(option_ids(), Json::object());
  EXPECT_TRUE(option_id_to_name().empty());
  EXPECT_EQ(option_values("ROE", "plane"), Json::object());
  EXPECT_TRUE(for_unit_actions("ship").empty());
  try {
    require_db();
    FAIL() << "no refusal";
  } catch (const wendral::dcs_paths::CapabilityUnavailable& e) {
    EXPECT_EQ(e.capability, "permitted_action_table");
    // A result of 0 means the message begins with this sentence; the advice that follows it is not
    // compared.
    EXPECT_EQ(std::string(e.what()).rfind("I need DCS's permitted action table (MissionEditor/modules/me_action_db.lua) for this. ", 0), 0u)
        << e.what();
  }
  // The answer stays until the install path is stored or forgotten.
  env.set("DCS_INSTALL_PATH", FIXTURE);
  EXPECT_EQ(actions_for("plane", "CAS")["available"], false);
  EXPECT_THROW(require_db(), wendral::dcs_paths::CapabilityUnavailable);
  // Drops the kept answers, after which both the action database and the target types are read
  // from the new path.
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(actions_for("plane", "CAS")["available"], true);
  EXPECT_EQ(default_target_types_for("plane", "CAS")["available"], true);
}

// Here the install folder exists but lacks the action file. The record gives the same reason as
// with no install, while the refusal names the folder and explains what is missing.
TEST_F(ActionDb, MissingFileRefusal) {
  env.set("DCS_INSTALL_PATH", install("bare"));
  clear_cache();
  EXPECT_EQ(db().reason, "no DCS installation found");
  EXPECT_EQ(db().source, std::nullopt);
  // The refusal shows the path in its normal form, so the expected text has to be built the same
  // way.
  std::string root = wendral::dcs_paths::normal_form((tmp.path() / "bare").string());
  try {
    require_db();
    FAIL() << "no refusal";
  } catch (const wendral::dcs_paths::CapabilityUnavailable& e) {
    EXPECT_EQ(std::string(e.what()),
              "I need DCS's permitted action table (MissionEditor/modules/me_action_db.lua) for this. Your DCS World "
              "install at " + root + " does not have MissionEditor/modules/me_action_db.lua -- DCS editions differ in "
              "what they ship, so this is a difference rather than damage. If there is another DCS World install that "
              "does have it, call set_dcs_install_path with that folder. dcs_install_report lists what this install can "
              "and cannot answer. This affects " + e.affects + "; nothing else is impaired.");
  }
  // Target types are read from another file and report that file's absence themselves, with its
  // full path.
  Json tt = default_target_types_for("plane", "CAS");
  EXPECT_EQ(tt["reason"], wendral::dcs_paths::join(root, PARAM_PANELS) + " not found");
}

// Damages the action file in several ways and checks that each gives an unavailable record with
// its own reason, not an exception from db().
TEST_F(ActionDb, BrokenFilesAreUnavailableRecords) {
  std::string text = fixture_text();
  // Replaces the last place where the text occurs and keeps the opening brace, so the rest stays
  // balanced and only the name is gone. The text must occur in the fixture; otherwise rfind gives
  // npos and replace throws.
  auto without = [&](const std::string& what) {
    std::string t = text;
    t.replace(t.rfind(what), what.size(), "somethingElse = {");
    return t;
  };
  struct Case {
    std::string text, reason;
  } cases[] = {
      {without("availableActions = {"), std::string(NO_AVAILABLE_ACTIONS)},
      {without("local autoActions = {"), std::string(NO_AUTO_ACTIONS)},
      {"availableActions = {\n  ['plane'] = {\n  },\n}\nlocal autoActions = {}\n", std::string(EMPTY_AVAILABLE_ACTIONS)},
      {text + "\n[ActionId.BROKEN] = { task = { id = 'x\n}\n",
       "unterminated string on line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 2) +
           " -- the ME data layout changed and this reader needs updating"},
      {"availableActions={}\n", std::string(NO_AVAILABLE_ACTIONS)},
  };
  for (const auto& c : cases) {
    std::string path = wendral::dcs_paths::join(install_with(c.text), ACTION_DB);
    env.set("DCS_INSTALL_PATH", (tmp.path() / "other").string());
    clear_cache();
    // Taken anew in each round, after the cache was cleared, so that it refers to the record of
    // this case.
    const Database& d = db();
    EXPECT_FALSE(d.available);
    EXPECT_EQ(d.reason, c.reason);
    // The source is set even though the record is unavailable, unlike for a missing file. That is
    // how the refusal can say the file is there but cannot be read.
    EXPECT_EQ(d.source, path);
    EXPECT_EQ(actions_for("plane", "CAS").dump(), Json({{"available", false}, {"reason", c.reason}}).dump());
    try {
      require_db();
      // FAIL would leave the test at once; ADD_FAILURE lets the remaining cases run.
      ADD_FAILURE() << "no refusal";
    } catch (const wendral::dcs_paths::CapabilityUnavailable& e) {
      EXPECT_EQ(std::string(e.what()),
                "I need DCS's permitted action table (MissionEditor/modules/me_action_db.lua) for this. Your DCS World "
                "install has " + path + ", but I cannot read it: " + c.reason + ". If there is another DCS World "
                "install that does have it, call set_dcs_install_path with that folder. dcs_install_report lists what "
                "this install can and cannot answer. This affects " + e.affects + "; nothing else is impaired.");
    }
  }
}

TEST_F(ActionDb, UnreadableFile) {
  // Root passes over permission bits, so the read would succeed and the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string root = install_with("availableActions = {}");
  std::string path = wendral::dcs_paths::join(root, ACTION_DB);
  // Permissions are taken away after the file is written, and the cache is cleared before the
  // read.
  fs::permissions(path, fs::perms::none);
  env.set("DCS_INSTALL_PATH", root);
  clear_cache();
  EXPECT_EQ(db().reason, "could not read " + path + ": Permission denied");
  EXPECT_EQ(db().source, path);
  // A failed EXPECT_EQ does not end the test, so the owner gets access back in that case too.
  fs::permissions(path, fs::perms::owner_all);
}

// ---- The real game's files ------------------------------------------------------------------------------------

TEST_F(ActionDb, RealInstall) {
  std::string root = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  // The shared files may be absent, and then the test is skipped instead of failing.
  if (!fs::is_regular_file(root + "/MissionEditor/modules/me_action_db.lua")) GTEST_SKIP() << "no shared install";
  env.set("DCS_INSTALL_PATH", root);
  clear_cache();
  // If the real file cannot be read, this throws, and the test fails with the refusal's own text.
  const Database& d = require_db();
  EXPECT_TRUE(d.available);
  EXPECT_FALSE(d.table.empty());
  EXPECT_FALSE(d.specs.names.empty());
  EXPECT_FALSE(d.option_ids.empty());
  EXPECT_FALSE(d.auto_actions.empty());
  EXPECT_TRUE(d.option_ids.contains("ROE"));
  // The offer check for a few real airframes, from their categories and group tasks.
  set_airframe_lookup([](std::string_view id) -> std::optional<Airframe> {
    if (id == "F-16C_50") return Airframe{"F-16C_50", false, std::vector<std::string>{"CAP", "CAS", "SEAD"}, "CAP"};
    if (id == "Ka-50") return Airframe{"Ka-50", true, std::vector<std::string>{"CAS", "Ground Attack"}, "CAS"};
    return std::nullopt;
  });
  // Without export rows, the task lists come from the airframes set just above.
  set_export_task_lookup({});
  for (const char* type : {"F-16C_50", "Ka-50"}) {
    Json layer1 = tasks_for_airframe(type);
    ASSERT_EQ(layer1["available"], true) << type;
    for (const auto& task : layer1["tasks"]) {
      // The conversion to a string throws if layer 1 ever lists something that is not text.
      std::string category = layer1["category"], group_task = task;
      // Passes the category and tasks of layer 1 straight to layer 2, which shows that the two
      // layers use the same names.
      Json layer2 = actions_for(category, group_task);
      ASSERT_EQ(layer2["available"], true);
      EXPECT_FALSE(layer2["task"].empty()) << type << " " << group_task;
      EXPECT_EQ(check(category, group_task, "Orbit")["offered"], true) << type << " " << group_task;
      // The counter-check: a made-up task must be refused, or the Orbit check above would also
      // pass with a table that offers everything.
      EXPECT_EQ(check(category, group_task, "NoSuchTask")["offered"], false);
    }
  }
  EXPECT_EQ(check("plane", "CAS", "EngageTargets")["offered"], true);
  EXPECT_EQ(auto_actions_for("plane", "CAS")["available"], true);
  EXPECT_FALSE(option_values("ROE", "plane").empty());
  Json tt = default_target_types_for("helicopter", "CAS");
  EXPECT_EQ(tt["available"], true) << tt.dump();
}

}  // namespace
