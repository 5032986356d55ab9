/*
 * Builds the command that switches on a TACAN beacon. activate_beacon first settles channel and
 * band, from one text such as "42Y" or from a separate number and letter, then the unit, callsign
 * and flags. The frequency is worked out from the same channel, band and air-to-air flag that are
 * stored beside it, so these must change together. The editor's own fill-in then runs over the
 * finished command, and the warning text is taken from the result.
 */
#include "wendral/tasks/builders_beacon.h"

#include <cmath>
#include <string>

#include "wendral/boundary/param_kinds.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/regex.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
namespace pk = param_kinds;
using json = nlohmann::ordered_json;

namespace {

// The digits as a number the range check can quote: an integer while it fits, else a real.
json channel_number(const std::string& digits) {
  // Leading zeros are dropped first so that they don't count towards the length: "042" gives 42,
  // and "000" gives 0.
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::string d = digits.substr(first);
  // Any 18-digit number fits a signed 64-bit integer, so stoll cannot overflow here; some 19-digit
  // numbers would not fit.
  if (d.size() <= 18) return std::stoll(d);
  return std::stod(d);
}

std::int64_t frequency_hz(bool aa, const std::string& band, std::int64_t channel) {
  // The helper gives megahertz and the task stores hertz: 1088 becomes 1088000000.
  return tacan_beacons::_calc_tacan_frequency_mhz(aa, band, channel) * 1000000;
}

}  // namespace

td::BuiltTask activate_beacon(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // Whether a band was given is asked of the map itself: that question reads nothing.
  const bool text_form = params.contains("tacan_channel");
  // The letter in tacan_channel already is the band, so a second one could contradict it. The
  // check is left out for speculative reads.
  if (text_form && !params.speculative && params.plain().contains("band"))
    throw pk::WrongKind("band goes with channel, not with tacan_channel, whose letter is the band ('42Y'). Give "
                        "tacan_channel, or channel and band. " + pk::nothing_was(),
                        "band", params.plain().at("band"), std::nullopt);

  json channel;
  std::string band;
  // tacan_channel wins when channel is given too. With neither, the empty default text fails the
  // pattern below, so the caller gets the refusal that shows the expected form.
  if (text_form || !params.contains("channel")) {
    const json given = *params.get("tacan_channel", json(""));
    // A value that is not text is turned into text so that the pattern can refuse it and the
    // message can quote it: the number 42 has no band letter and fails.
    const std::string text = given.is_string() ? given.get<std::string>() : pyfmt::repr(given);
    // Spaces around and between the parts and a small letter are accepted: " 042 y " gives channel
    // 42, band Y.
    static const Regex form(R"(\A\s*([0-9]+)\s*([XYxy])\s*\z)");
    auto groups = form.match(text);
    if (!groups)
      throw tl::TaskRefusal("ActivateBeacon requires tacan_channel like '42Y' (channel number + X/Y band); got " +
                            pyfmt::repr(text) + ".");
    channel = pk::check("tacan_channel", channel_number(*(*groups)[1]), task_kinds::_kind("ACTIVATE_TACAN", "channel"));
    band = (*(*groups)[2] == "x" || *(*groups)[2] == "X") ? "X" : "Y";
  } else {
    channel = tl::_as_number(params.at("channel"), "channel", true);
    // The band defaults to X and must match exactly; a lower-case letter is refused here, unlike
    // in the text form.
    const json given = *params.get("band", json("X"));
    if (given != "X" && given != "Y")
      throw tl::TaskRefusal("TACAN band must be 'X' or 'Y'; got " + pyfmt::repr(given) + ".");
    band = given.get<std::string>();
  }

  const std::int64_t unit_id = tr::_bound_unit_id(call.mission, call.group_id, params);
  // An explicit null counts as not given. The optional is kept beside flag, which falls back to
  // true, because the fill-in step below is told what the caller said, not the default.
  std::optional<json> aa = params.get("aa");
  if (aa && aa->is_null()) aa.reset();
  // tacan_callsign comes before callsign, and "TKR" is used when neither is given.
  const json callsign = params.contains("tacan_callsign") ? params.at("tacan_callsign")
                                                          : *params.get("callsign", json("TKR"));
  const json bearing = tl::_as_boolean(*params.get("bearing", json(true)), "bearing");
  const bool flag = aa ? tl::_as_boolean(*aa, "aa").get<bool>() : true;

  const std::int64_t c = channel.get<std::int64_t>();
  td::BuiltTask out = command("ActivateBeacon", json{{"type", 4},
                                                     {"frequency", frequency_hz(flag, band, c)},
                                                     {"callsign", callsign},
                                                     {"channel", c},
                                                     {"unitId", unit_id},
                                                     {"modeChannel", band},
                                                     {"bearing", bearing},
                                                     {"system", flag ? 4 : 3},
                                                     {"AA", flag}});
  tr::_as_ed_fills_tacan(out.task, call.mission, unit_id, aa);
  // Taken last, so that the warning describes the command after the fill-in step.
  out.inert_unit_warning = tr::_inert_unit_warning(out.task);
  return out;
}

const std::vector<BuilderRow>& BEACON_BUILDERS() {
  static const std::vector<BuilderRow> rows = {
      {{"activatebeacon", "activatetacan", "tacan", "beacon"}, activate_beacon},
  };
  return rows;
}

}  // namespace wendral::task_builders
