// A GeoPackage's spatial index (an SQLite R-tree of the features' bounding
// boxes) filled in one bulk step: the boxes packed bottom-up into full nodes
// in spatial order (sort-tile-recursive), and the R-tree's own tables
// (node, rowid, parent) written directly, instead of one insert per feature
// through the R-tree, which rereads and rewrites its nodes for each one.
// The result is an R-tree like any other: SQLite reads, checks
// (rtreecheck) and updates it as its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace formats {

// A feature's bounding box as the R-tree keeps it (32-bit floats, rounded
// outward as SQLite rounds them).
struct RtreeBox {
  int64_t id;
  float minX, maxX, minY, maxY;
};
// The box of [minX, maxX] x [minY, maxY] in doubles, rounded outward.
RtreeBox RtreeBoxOf(int64_t id, double minX, double maxX, double minY, double maxY);

// Fills the R-tree `rtree` (a virtual table of 2 dimensions, just created
// and empty: its root node the only one) with `boxes`, in the database's
// current transaction; `boxes` is used up. False with `error` when SQLite
// refuses a statement.
bool FillRtree(sqlite3* db, const std::string& rtree, std::vector<RtreeBox>& boxes, std::string& error);

// The trigger `name` taken out of the database for a while: its SQL text in
// `sql`, to be put back by RestoreTrigger. False with `error` when there is
// no such trigger or SQLite refuses.
bool SetAsideTrigger(sqlite3* db, const std::string& name, std::string& sql, std::string& error);
bool RestoreTrigger(sqlite3* db, const std::string& sql, std::string& error);

}  // namespace formats
