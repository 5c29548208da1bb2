#include "formats/gis_rtree.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace formats {
namespace {

// SQLite's R-tree rounds a double edge to a float outward by this factor
// when the nearest float lies inside the box (its own rule, so that a box
// filled here is the box an insert would keep).
constexpr double kRoundTowardZero = 1.0 - 1.0 / 8388608.0;
constexpr double kRoundAwayFromZero = 1.0 + 1.0 / 8388608.0;
// A node: a 2-byte depth (the root's; 0 elsewhere) and a 2-byte count of
// cells, then the cells: an 8-byte id (a feature's, or a child node's) and
// the four float edges, all big-endian.
constexpr size_t kNodeHeader = 4;
constexpr size_t kCellBytes = 8 + 4 * 4;
// The root's node number, fixed by SQLite.
constexpr int64_t kRootNode = 1;

float Down(double d) {
  float f = static_cast<float>(d);
  if (f > d) f = static_cast<float>(d * (d < 0 ? kRoundAwayFromZero : kRoundTowardZero));
  return f;
}
float Up(double d) {
  float f = static_cast<float>(d);
  if (f < d) f = static_cast<float>(d * (d < 0 ? kRoundTowardZero : kRoundAwayFromZero));
  return f;
}

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void Put64(unsigned char* p, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 7; i >= 0; --i, u >>= 8) p[i] = static_cast<unsigned char>(u);
}
void PutFloat(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  for (int i = 3; i >= 0; --i, u >>= 8) p[i] = static_cast<unsigned char>(u);
}

std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// One prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* Get() const { return stmt_; }
  // Runs it with two values (the second an integer, or a blob when `blob`).
  bool Run(int64_t a, int64_t b, const std::vector<unsigned char>* blob = nullptr) {
    sqlite3_bind_int64(stmt_, 1, a);
    if (blob) {
      sqlite3_bind_blob(stmt_, 2, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(stmt_, 2, b);
    }
    const bool done = sqlite3_step(stmt_) == SQLITE_DONE;
    sqlite3_reset(stmt_);
    return done;
  }
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

double CentreX(const RtreeBox& b) { return 0.5 * (static_cast<double>(b.minX) + static_cast<double>(b.maxX)); }
double CentreY(const RtreeBox& b) { return 0.5 * (static_cast<double>(b.minY) + static_cast<double>(b.maxY)); }

// Sort-tile-recursive order: the entries in vertical slices of whole nodes
// by their centres' x, each slice by y; then every run of `capacity` is a
// node of neighbours.
void SpatialOrder(std::vector<RtreeBox>& entries, size_t capacity) {
  const auto byX = [](const RtreeBox& a, const RtreeBox& b) {
    const double ax = CentreX(a), bx = CentreX(b);
    return ax != bx ? ax < bx : a.id < b.id;
  };
  const auto byY = [](const RtreeBox& a, const RtreeBox& b) {
    const double ay = CentreY(a), by = CentreY(b);
    return ay != by ? ay < by : a.id < b.id;
  };
  const size_t nodes = (entries.size() + capacity - 1) / capacity;
  const size_t slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
  const size_t perSlice = ((nodes + slices - 1) / slices) * capacity;
  std::sort(entries.begin(), entries.end(), byX);
  for (size_t at = 0; at < entries.size(); at += perSlice) {
    const auto end = entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), at + perSlice));
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(at), end, byY);
  }
}

}  // namespace

RtreeBox RtreeBoxOf(int64_t id, double minX, double maxX, double minY, double maxY) {
  return {id, Down(minX), Up(maxX), Down(minY), Up(maxY)};
}

bool FillRtree(sqlite3* db, const std::string& rtree, std::vector<RtreeBox>& boxes, std::string& error) {
  const auto fail = [&](const std::string& what) {
    error = "the spatial index " + rtree + ": " + what + ": " + sqlite3_errmsg(db);
    return false;
  };
  // The node size SQLite chose when it made the R-tree: its root's.
  size_t nodeBytes = 0;
  {
    Statement root(db, "SELECT length(data) FROM " + QuotedName(rtree + "_node") + " WHERE nodeno = 1");
    if (!root.Ok() || sqlite3_step(root.Get()) != SQLITE_ROW) return fail("its root cannot be read");
    nodeBytes = static_cast<size_t>(sqlite3_column_int64(root.Get(), 0));
  }
  if (nodeBytes < kNodeHeader + 2 * kCellBytes) return fail("its nodes are too small");
  const size_t capacity = (nodeBytes - kNodeHeader) / kCellBytes;
  if (boxes.empty()) return true;

  Statement node(db, "INSERT OR REPLACE INTO " + QuotedName(rtree + "_node") + "(nodeno, data) VALUES (?, ?)");
  Statement parent(db, "INSERT INTO " + QuotedName(rtree + "_parent") + "(nodeno, parentnode) VALUES (?, ?)");
  Statement rowid(db, "INSERT INTO " + QuotedName(rtree + "_rowid") + "(rowid, nodeno) VALUES (?, ?)");
  if (!node.Ok() || !parent.Ok() || !rowid.Ok()) return fail("its tables cannot be written");

  std::vector<std::pair<int64_t, int64_t>> leafOf;  // (feature id, leaf node), for the rowid table
  leafOf.reserve(boxes.size());
  std::vector<unsigned char> blob(nodeBytes);
  int64_t nextNode = kRootNode + 1;
  std::vector<RtreeBox> level = std::move(boxes), above;
  for (unsigned depth = 0;; ++depth) {
    const bool root = level.size() <= capacity;
    if (!root) SpatialOrder(level, capacity);
    above.clear();
    for (size_t at = 0; at < level.size(); at += capacity) {
      const size_t n = std::min(capacity, level.size() - at);
      const int64_t id = root ? kRootNode : nextNode++;
      std::fill(blob.begin(), blob.end(), 0);
      Put16(blob.data(), root ? depth : 0);
      Put16(blob.data() + 2, static_cast<unsigned>(n));
      RtreeBox all = level[at];
      all.id = id;
      for (size_t k = 0; k < n; ++k) {
        const RtreeBox& b = level[at + k];
        unsigned char* cell = blob.data() + kNodeHeader + k * kCellBytes;
        Put64(cell, b.id);
        PutFloat(cell + 8, b.minX);
        PutFloat(cell + 12, b.maxX);
        PutFloat(cell + 16, b.minY);
        PutFloat(cell + 20, b.maxY);
        all.minX = std::min(all.minX, b.minX), all.maxX = std::max(all.maxX, b.maxX);
        all.minY = std::min(all.minY, b.minY), all.maxY = std::max(all.maxY, b.maxY);
        if (depth == 0) {
          leafOf.emplace_back(b.id, id);
        } else if (!parent.Run(b.id, id)) {
          return fail("a node's parent cannot be written");
        }
      }
      if (!node.Run(id, 0, &blob)) return fail("a node cannot be written");
      above.push_back(all);
    }
    if (root) break;
    std::swap(level, above);
  }
  // In the order of the ids: appended to the table's B-tree.
  std::sort(leafOf.begin(), leafOf.end());
  for (const auto& [feature, leaf] : leafOf) {
    if (!rowid.Run(feature, leaf)) return fail("a feature's leaf cannot be written");
  }
  return true;
}

bool SetAsideTrigger(sqlite3* db, const std::string& name, std::string& sql, std::string& error) {
  {
    Statement find(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    if (!find.Ok()) {
      error = std::string("the triggers cannot be read: ") + sqlite3_errmsg(db);
      return false;
    }
    sqlite3_bind_text(find.Get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(find.Get()) != SQLITE_ROW || !sqlite3_column_text(find.Get(), 0)) {
      error = "no trigger " + name;
      return false;
    }
    sql = reinterpret_cast<const char*>(sqlite3_column_text(find.Get(), 0));
  }
  if (sqlite3_exec(db, ("DROP TRIGGER " + QuotedName(name)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = "the trigger " + name + " cannot be set aside: " + sqlite3_errmsg(db);
    return false;
  }
  return true;
}

bool RestoreTrigger(sqlite3* db, const std::string& sql, std::string& error) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = std::string("a trigger cannot be put back: ") + sqlite3_errmsg(db);
  return false;
}

}  // namespace formats
