// Which flight each per-airframe kneeboard page belongs to: the flight add_flight_kneeboard made it for, kept in its
// group's metadata and in the page's own file (its record, read back when the file is opened again), or, for a page a
// file held without one, the flight it was named after when the session first changed the mission; and the pages of
// no flight, made for a flight the mission no longer holds.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::resources::page_owners {

// How a page made by this server was made: its units and whether it was stored shared, and a digest of what it
// printed then (page_truth::digest, kept as it is given).
struct Made {
  std::string units;  // "imperial" or "metric"
  bool shared = false;
  std::string printed;
  std::string seen;  // what it would print when a writing call last ended: the printed digest at first
};

// A page a flight holds: its member path, its file name's ending after the flight's part ("_card.png",
// "_card_2.png", "_map.png"), and how it was made (none for a page a file held).
struct Page {
  std::string zip_path;
  std::string ending;
  std::optional<Made> made;
};

// Whose a page is: a flight's, or no flight's (`was`: group_id, group_name and coalition of the flight it was made
// for).
struct Owner {
  const naming::GroupRecord* flight = nullptr;
  const Page* page = nullptr;  // the flight's record of it
  mcp::json was;
};

// Every per-airframe page that is a flight's or no flight's, by member path; a page that is neither (an image
// stored for the type) is absent. The flight pointers point into `groups` (naming::all_groups of the mission).
struct Owners {
  std::map<std::string, Owner> by_path;
  std::deque<Page> pages;  // the records read, which `page` points into (a deque keeps them in place as it grows)
};
Owners owners(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups);

// The pages recorded for a flight, in their order.
std::vector<Page> pages_of(const naming::GroupRecord& flight);
// Records the flight's pages, replacing its earlier record; a page recorded as no flight's is no longer so.
void record(kestrix::Mission& mission, const naming::GroupRecord& flight, const std::vector<Page>& pages);

// The page's PNG with its record in a text chunk of its own, which the game does not read: the flight it is made for
// (group id and name), its file name's ending, and how it was made (`seen` aside, a session's own).
std::string with_record(std::string png, const naming::GroupRecord& flight, const Page& page);

// After the file is read: each page that holds a record naming a flight of the mission by its group id and name, in
// that flight's airframe folder, is recorded as that flight's, made as its record says and seen as it printed then, so
// that the checks of a reopened file's pages are those of a session's own. A page whose record is missing, does not
// read or names no such flight is a page made elsewhere. install() puts it among the open's steps, once a process.
void restore(kestrix::Mission& mission);
void install();

// Makes each page a file held under a flight's name that flight's by record, once for the session, so that a flight
// named or made later never takes a page it was not made for. Every writing call runs it before it changes anything.
void pin(kestrix::Mission& mission);

// A flight's pages as it is deleted: those made in this session are taken out of the mission and listed in
// `removed`; those a file held stay as pages of no flight, listed in `kept`.
struct Released {
  std::vector<std::string> removed, kept;
};
Released release(kestrix::Mission& mission, const naming::GroupRecord& flight);

// After a flight was renamed: its pages moved to the names its new name gives them, each {from, to}; a page whose
// new name another member holds keeps its old one. The record of each page made by this server names the new name.
mcp::json carry(kestrix::Mission& mission, const naming::GroupRecord& flight);

}  // namespace wendral::tools::resources::page_owners
