// Map descriptions: the transverse Mercator projection, map points, airfields with runways and stands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A latitude/longitude pair in decimal degrees.
struct LatLng {
  double lat = 0;
  double lng = 0;
};

// The four parameters of a map's transverse Mercator projection on WGS84, latitude of origin 0.
struct TransverseMercator {
  double central_meridian = 0;  // degrees, east positive
  double false_easting = 0;     // metres
  double false_northing = 0;    // metres
  double scale_factor = 1;
};

// A position that has no place on the map's projection: off the globe or not a number.
struct ProjectionError : std::domain_error {
  using std::domain_error::domain_error;
};

// One map's projection, computed by PROJ. Map x is northing, map y is easting, both in metres.
class Projection {
 public:
  // Throws std::invalid_argument when PROJ does not accept the parameters.
  explicit Projection(const TransverseMercator& params);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  const TransverseMercator& params() const { return params_; }
  // Map x, y of a latitude/longitude; throws ProjectionError for a position off the globe.
  std::pair<double, double> to_xy(LatLng ll) const;
  // Latitude/longitude of map x, y; throws ProjectionError where the inverse has no answer.
  LatLng to_latlng(double x, double y) const;

 private:
  struct Impl;
  TransverseMercator params_;
  std::unique_ptr<Impl> impl_;
};

// A map position in metres, bound to the projection of the map it lies on.
struct Point {
  double x = 0;
  double y = 0;
  std::shared_ptr<const Projection> projection;

  Point() = default;
  Point(double x_, double y_, std::shared_ptr<const Projection> p) : x(x_), y(y_), projection(std::move(p)) {}
  // The map point of a latitude/longitude by the projection; throws ProjectionError off the globe.
  static Point from_latlng(LatLng ll, std::shared_ptr<const Projection> p);
  // The inverse: the point's latitude/longitude (longitude not wrapped). Throws ProjectionError.
  LatLng latlng() const;
};

// The map rectangle: top is the greatest x (north), left the least y (west).
struct Rectangle {
  double top = 0, left = 0, bottom = 0, right = 0;
};

// The Mission Editor's map view: a centre and a zoom.
struct MapView {
  Point center;
  double zoom = 1000000;
};

// One end of a runway: its designator, heading in degrees and beacons.
struct RunwayApproach {
  std::string name;
  int heading = 0;
  std::vector<std::string> beacons;
};

struct Runway {
  std::optional<std::int64_t> id;
  std::string name;
  RunwayApproach main;
  RunwayApproach opposite;
  int heading() const { return main.heading; }
};

// An airfield's ATC frequencies in hertz; a band the airfield lacks is none.
struct AtcRadio {
  std::optional<std::int64_t> hf_hz, vhf_low_hz, vhf_high_hz, uhf_hz;
};

// A parking stand; free exactly when unit_id is none.
struct ParkingSlot {
  std::int64_t crossroad_idx = 0;
  Point position;
  bool large = false;
  bool helicopter = false;
  bool airplanes = false;
  std::string slot_name;
  double length = 0;
  double width = 0;
  std::optional<double> height;
  bool shelter = false;
  std::optional<std::int64_t> unit_id;
};

struct Airport {
  std::int64_t id = 0;
  std::string name;
  Point position;
  bool civilian = false;
  std::string coalition = "NEUTRAL";  // upper case, as the game writes it
  std::optional<std::int64_t> tacan;
  std::optional<std::string> tacan_callsign;
  std::optional<AtcRadio> atc_radio;
  bool atc_none_in_dcs = false;
  int slot_version = 2;
  std::vector<std::string> unit_zones;
  std::vector<double> frequencies;
  std::vector<Runway> runways;
  std::vector<ParkingSlot> parking_slots;

  // Takes "blue", "red" or "neutral" (any case) and keeps it upper case; false for any other text.
  bool set_coalition(std::string_view side);
};

class Terrain;

// A map type: what every instance of one map shares, and the way to make an instance.
struct TerrainType {
  std::string class_name;        // the type's name (Germany for the map GermanyCW)
  std::string description;
  std::string miz_theatre_name;  // the name a mission file's `theatre` member carries
  LatLng center{0, 0};
  bool data_driven = false;      // built at run time from airfield data
  bool ed_airfields = false;     // built from the shipped airfield catalogue
  // Makes a fresh instance; any failure of the data it reads reaches the caller.
  std::function<std::shared_ptr<Terrain>(const std::shared_ptr<const TerrainType>&)> factory;
};

// A map description instance: one per mission, with airfields of its own.
class Terrain {
 public:
  Terrain(std::shared_ptr<const TerrainType> type, std::string name, std::shared_ptr<const Projection> projection,
          Rectangle bounds, std::chrono::seconds utc_offset);

  const TerrainType& type() const { return *type_; }
  std::shared_ptr<const TerrainType> type_ptr() const { return type_; }
  const std::string& name() const { return name_; }
  const std::string& miz_theatre_name() const { return type_->miz_theatre_name; }
  const std::shared_ptr<const Projection>& projection() const { return projection_; }
  const Rectangle& bounds() const { return bounds_; }
  const MapView& map_view() const { return map_view_; }
  std::chrono::seconds utc_offset() const { return utc_offset_; }
  Point point(double x, double y) const { return Point(x, y, projection_); }
  Point bullseye_blue, bullseye_red;

  // Enters an airfield under its name; an airfield of the same name keeps its place and is replaced.
  Airport& add_airport(Airport airport);
  // Every airfield in the map's own order.
  const std::vector<std::unique_ptr<Airport>>& airport_list() const { return airports_; }
  Airport* airport_by_id(std::int64_t id) const;
  Airport* airport(std::string_view name) const;

 private:
  std::shared_ptr<const TerrainType> type_;
  std::string name_;
  std::shared_ptr<const Projection> projection_;
  Rectangle bounds_;
  MapView map_view_;
  std::chrono::seconds utc_offset_;
  std::vector<std::unique_ptr<Airport>> airports_;
};

// Makes an instance of a type (calls its factory).
std::shared_ptr<Terrain> make_terrain(const std::shared_ptr<const TerrainType>& type);

// The library's own map types, by their type names in ascending code-point order. The list is made
// on first use by the source installed with set_map_package_source, then kept (empty while none is).
struct MapTypeEntry {
  std::string name;
  std::shared_ptr<const TerrainType> type;
};
const std::vector<MapTypeEntry>& map_package();
void set_map_package_source(std::function<std::vector<MapTypeEntry>()> source);
// The library's map type named exactly `name`, or null.
std::shared_ptr<const TerrainType> map_type(std::string_view name);

}  // namespace kestrix
