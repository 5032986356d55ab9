// The template of a vehicle's custom formation point.
#include "wendral/tools/routes/formation_points.h"

#include "kestrix/table_text.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/route.h"

namespace wendral::tools::route {

std::string formation_template_for(std::string_view action, std::string_view type_shown,
                                   const std::optional<std::string>& given, const std::optional<std::string>& held,
                                   const std::string& which) {
  // An empty string counts as not given, so it neither triggers the refusal for other actions nor
  // replaces a held template.
  const bool asked = given && !given->empty();
  if (action != "Custom") {
    if (asked)
      throw RouteRefusal("formation_template names the template of a 'Custom' formation, and this waypoint's type is " +
                         pyfmt::repr(std::string(type_shown)) + ". Nothing was changed.");
    return "";
  }
  // The given template wins over the held one; a 'Custom' point with neither is refused rather
  // than written with an empty template.
  if (asked) return *given;
  if (held && !held->empty()) return *held;
  throw RouteRefusal(which + " is a 'Custom' formation and names no formation_template (get_route shows a custom "
                     "point's template under formation_template). Nothing was changed.");
}

void repeat_custom_template(kestrix::Table& wp, const kestrix::Table* before) {
  // A template the point already has is never overwritten.
  if (!before || kestrix::text_field(wp, "action") != "Custom" ||
      !kestrix::text_field(wp, "formation_template").value_or("").empty())
    return;
  // Unlike formation_template_for, this does not throw when there is no template to copy: wp is
  // left as it was. The action of `before` is not checked here.
  if (auto held = kestrix::text_field(*before, "formation_template"); held && !held->empty())
    wp.set("formation_template", kestrix::Value(*held));
}

}  // namespace wendral::tools::route
