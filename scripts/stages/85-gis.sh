# k418-corner on GIS layers, and its processing-toolbox algorithm run headless
# by the GIS desktop's own runner (qgis_process): a room drawing with its true
# corners is turned into a GeoPackage by GDAL's ogr2ogr (GDAL's own DXF
# reader), and from it into a Shapefile and a GeoJSON file; the command line
# and the installed plugin's "Batch corners (k418)" corner each of them, and
# every output is read back through GDAL's Python bindings and checked
# against its input (ids, fields, Z) and the truth; the moves layers (lines
# and points) in each format and loaded by the toolbox, styled. Then
# PostGIS, the refusals, and the GIS figures from the bench.
set -euo pipefail
cd "$K418_ROOT"
BUILD="$K418_ROOT/build"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/k418-gis.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DK418_WERROR=ON >/dev/null
grep -q '^K418_HAVE_GDAL:INTERNAL=ON' "$BUILD/CMakeCache.txt" ||
  { echo "the build has no GDAL (scripts/install-deps installs libgdal-dev)"; exit 1; }
# The programs (what cmake --install installs) and the bench.
cmake --build "$BUILD" -j "$K418_JOBS" --target programs k418_bench >/dev/null
CORNER="$BUILD/bin/k418-corner"
CHECK=(/usr/bin/python3 tests/gis/check_gis.py "$WORK/truth.csv")

# The inputs: rooms as DXF, through ogr2ogr into the three formats.
"$BUILD/bin/k418-gen" --corner-rooms 5000 --seed 85 --truth "$WORK/truth.csv" "$WORK/rooms.dxf" | sed 's/^/  /'
ogr2ogr -f GPKG -a_srs EPSG:3857 -nln walls "$WORK/rooms.gpkg" "$WORK/rooms.dxf"
ogr2ogr -f "ESRI Shapefile" "$WORK/rooms.shp" "$WORK/rooms.gpkg" walls
ogr2ogr -f GeoJSON "$WORK/rooms.geojson" "$WORK/rooms.gpkg" walls

echo "k418-corner on each format:"
for ext in gpkg shp geojson; do
  "$CORNER" --length 1 "$WORK/rooms.$ext" -o "$WORK/cli.$ext" | sed 's/^/  /'
  "${CHECK[@]}" "$WORK/rooms.$ext" "$WORK/cli.$ext" | sed 's/^/  /'
done

echo "the new GeoPackage's spatial index (filled in one step after the rows):"
/usr/bin/python3 -m osgeo_utils.samples.validate_gpkg "$WORK/cli.gpkg" || { echo "GDAL's validate_gpkg refuses it"; exit 1; }
state=$(ogrinfo -ro -q "$WORK/cli.gpkg" -sql "SELECT HasSpatialIndex('walls', 'geom') || ' ' || \
  rtreecheck('rtree_walls_geom') || ' ' || (SELECT count(*) FROM rtree_walls_geom) AS state" |
  sed -n 's/^ *state (String) = //p')
[ "$state" = "1 ok 5001" ] || { echo "the spatial index: $state (HasSpatialIndex, rtreecheck, rows)"; exit 1; }
window() { ogrinfo -ro -so -al "$1" -spat 200 200 400 400 | sed -n 's/^Feature Count: //p'; }
[ "$(window "$WORK/cli.gpkg")" = "$(window "$WORK/cli.shp")" ] || { echo "a spatial filter finds other walls"; exit 1; }
echo "  GDAL's validate_gpkg.py: valid; HasSpatialIndex 1, rtreecheck ok, 5001 boxes; a window finds" \
  "$(window "$WORK/cli.gpkg") walls, as in the Shapefile"
echo "a noded network (--node), dangles before and after, room walls with T partitions:"
"$CORNER" --length 1 "$WORK/rooms.gpkg" -o "$WORK/noded.gpkg" --node --report "$WORK/noded.csv" >"$WORK/noded.log"
sed 's/^/  /' "$WORK/noded.log"
# A dry run counts the same splits.
splits=$(sed -n 's/^  split (--node): //p' "$WORK/noded.log")
dry=$("$CORNER" --length 1 "$WORK/rooms.gpkg" --dry-run --node | sed -n 's/^  would split (--node, dry run): //p')
[ -n "$splits" ] && [ "$dry" = "$splits" ] || { echo "the dry run counts other splits: $dry"; exit 1; }
echo "  --dry-run --node: would split $dry"
DANGLES=(/usr/bin/python3 tests/gis/dangles.py)
"${DANGLES[@]}" "$WORK/rooms.gpkg" | sed 's/^/  before: /'
"${DANGLES[@]}" "$WORK/cli.gpkg" | sed 's/^/  after, not noded: /'
"${DANGLES[@]}" "$WORK/noded.gpkg" --moves "$WORK/noded.csv" | sed 's/^/  after --node: /'
[ "$("${DANGLES[@]}" "$WORK/noded.gpkg" | sed -n 's/.*: \([0-9]*\) dangles.*/\1/p')" = 0 ] ||
  { echo "dangles are left after --node"; exit 1; }

echo "the moves as layers (the moved ends as lines, the ends left open near a partner as points):"
# The rooms (every end closes), and a small layer where the literal rule
# leaves an end open (both crossings of the short line's end lie on a ring).
cat >"$WORK/open.geojson" <<'JSON'
{"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::3857"}},
"features": [
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0.2, 0], [0.8, 0]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, -1], [1, -1], [1, 1], [0, 1], [0, -1]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[10, 0], [15, 0]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[15.3, -2], [15.3, 2]]}}
]}
JSON
CHECK_MOVES=(/usr/bin/python3 tests/gis/check_moves.py)
for ext in gpkg shp geojson; do
  "$CORNER" --length 1 "$WORK/rooms.gpkg" --dry-run --moves-layer "$WORK/moves.$ext" --report "$WORK/moves.csv" >/dev/null
  "${CHECK_MOVES[@]}" "$WORK/moves.csv" "$WORK/moves.$ext" | sed 's/^/  /'
  "$CORNER" --length 1 --rule literal "$WORK/open.geojson" --dry-run --moves-layer "$WORK/open-moves.$ext" \
    --report "$WORK/open-moves.csv" >/dev/null 2>&1
  "${CHECK_MOVES[@]}" "$WORK/open-moves.csv" "$WORK/open-moves.$ext" | sed 's/^/  /'
done
rows=$(($(wc -l <"$WORK/moves.csv") - 1))
ogrinfo -ro -so "$WORK/moves.gpkg" | grep -q '^2: moves_open (Point)' || { echo "ogrinfo finds no point layer moves_open"; exit 1; }
echo "the processing toolbox (qgis_process, the plugin as installed):"
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/xdg" QT_QPA_PLATFORM=offscreen
export QGIS_PLUGINPATH="$WORK/prefix/share/k418/qgis/plugins"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Debian's qgis_process wrapper passes an option this runner does not know;
# the runner itself is qgis_process.bin there.
QGIS_PROCESS="$(command -v qgis_process.bin || command -v qgis_process)"
qgis() { timeout 300 "$QGIS_PROCESS" "$@" 2> >(grep -v 'setapi() is deprecated' >&2); }
qgis plugins enable k418_corners >/dev/null
qgis list | grep -q 'k418:batchcorners' || { echo "the algorithm k418:batchcorners is not listed"; exit 1; }
for ext in gpkg shp geojson; do
  input="$WORK/rooms.$ext"
  [ "$ext" = gpkg ] && input="$input|layername=walls"
  qgis run k418:batchcorners -- "INPUT=$input" LENGTH=1 RULE=0 DIRECTION=0 "OUTPUT=$WORK/toolbox.$ext" \
    >"$WORK/toolbox-$ext.log" || { cat "$WORK/toolbox-$ext.log"; echo "the algorithm failed on $ext"; exit 1; }
  grep -q "written to $WORK/toolbox.$ext" "$WORK/toolbox-$ext.log" ||
    { cat "$WORK/toolbox-$ext.log"; echo "no summary from k418-corner"; exit 1; }
  "${CHECK[@]}" "$WORK/rooms.$ext" "$WORK/toolbox.$ext" | sed 's/^/  /'
done

echo "the toolbox's parameters:"
# A partner layer in a file of its own and one in the input's file, a
# filter expression, both rules and directions, the moves layer, the report
# and the page; the logged command line quotes a name with a space.
# The walls fall into three layers: most of them, every 7th in another file,
# every 11th beside the first.
ogr2ogr -f GPKG -nln walls -where "fid % 7 <> 0 AND fid % 11 <> 0" "$WORK/rooms two.gpkg" "$WORK/rooms.gpkg" walls
ogr2ogr -f GPKG -nln kerbs -where "fid % 7 = 0" "$WORK/kerbs.gpkg" "$WORK/rooms.gpkg" walls
ogr2ogr -update -nln doors -where "fid % 11 = 0 AND fid % 7 <> 0" "$WORK/rooms two.gpkg" "$WORK/rooms.gpkg" walls
qgis run k418:batchcorners -- "INPUT=$WORK/rooms two.gpkg|layername=walls" LENGTH=1 RULE=0 DIRECTION=1 \
  "PARTNERS=$WORK/kerbs.gpkg|layername=kerbs" "PARTNERS=$WORK/rooms two.gpkg|layername=doors" \
  "FILTER=\$id % 2 = 0" "MOVES=$WORK/tb-moves.gpkg" "REPORT=$WORK/tb-moves.csv" "PAGE=$WORK/tb-moves.html" \
  "OUTPUT=$WORK/tb-all.gpkg" >"$WORK/log" 2>&1 || { cat "$WORK/log"; echo "the run of every parameter failed"; exit 1; }
grep -q -- "--extend-only --layer walls --partner-layer partner_1 --partner-layer partner_2 --where .* -- .*layers.gpkg" \
  "$WORK/log" || { cat "$WORK/log"; echo "the command line is not as expected"; exit 1; }
/usr/bin/python3 - "$WORK" <<'PY'
import csv, sys
from osgeo import gdal, ogr
gdal.UseExceptions()
work = sys.argv[1]
rows = list(csv.DictReader(open(work + "/tb-moves.csv")))
moves_ds = gdal.OpenEx(work + "/tb-moves.gpkg")  # kept open while its layer is read
moves = moves_ds.GetLayerByName("moves")
faults = []
if not rows or len(rows) != moves.GetFeatureCount():
    faults.append("%d report rows, %d moves" % (len(rows), moves.GetFeatureCount()))
if any(int(r["entity_handle"]) % 2 for r in rows):
    faults.append("a feature outside the filter moved")
if any(float(r["distance"]) > 0 and r["class"] == "corner" and
       (float(r["new_x"]) - float(r["old_x"])) == 0 and (float(r["new_y"]) - float(r["old_y"])) == 0 for r in rows):
    faults.append("a move of no distance")
partners = {r["partner_handle"].split(":")[0] for r in rows if ":" in r["partner_handle"]}
if partners != {"partner_1", "partner_2"}:
    faults.append("the ends did not meet both partner layers: %s" % sorted(partners))
page = open(work + "/tb-moves.html", encoding="utf-8").read()
if "<html" not in page.lower():
    faults.append("the page is no page")
print("  every parameter: %d moves (extend only, features of even id), partners met: %s; "
      "moves layer, report and page agree%s" % (len(rows), ", ".join(sorted(partners)), "" if not faults else " EXCEPT:"))
for f in faults:
    print("    " + f)
sys.exit(1 if faults else 0)
PY
grep -q "'$WORK/rooms two.gpkg'\|layers.gpkg" "$WORK/log" || { cat "$WORK/log"; exit 1; }
# Ticked: a layer in degrees with the length in degrees; the literal rule.
ogr2ogr -f GPKG -t_srs EPSG:4326 "$WORK/degrees.gpkg" "$WORK/rooms.gpkg" walls
qgis run k418:batchcorners -- "INPUT=$WORK/degrees.gpkg|layername=walls" LENGTH=0.00001 ALLOW_DEGREES=true \
  RULE=1 DIRECTION=0 "OUTPUT=$WORK/tb-degrees.gpkg" >"$WORK/log" 2>&1 || { cat "$WORK/log"; exit 1; }
grep -q "(rule literal, length 1e-05); written to $WORK/tb-degrees.gpkg" "$WORK/log" || { cat "$WORK/log"; exit 1; }
echo "  use the coordinates as they are: $(grep -o '[0-9]* of [0-9]* lines changed (rule literal, length 1e-05)' "$WORK/log")"
# An input whose relative name looks like an option.
cp "$WORK/rooms.gpkg" "$WORK/--in-place.gpkg"
(cd "$WORK" && qgis run k418:batchcorners -- "INPUT=--in-place.gpkg|layername=walls" LENGTH=1 \
  "OUTPUT=$WORK/tb-dash.gpkg") >"$WORK/log" 2>&1 || { cat "$WORK/log"; exit 1; }
grep -q -- "-- --in-place.gpkg\$" "$WORK/log" && [ -s "$WORK/tb-dash.gpkg" ] || { cat "$WORK/log"; exit 1; }
echo "  an input named --in-place.gpkg: read as the input (after --)"
# Ticked: split the lines where an end meets them; no dangle is left.
qgis run k418:batchcorners -- "INPUT=$WORK/rooms.gpkg|layername=walls" LENGTH=1 NODE=true \
  "OUTPUT=$WORK/tb-noded.gpkg" >"$WORK/log" 2>&1 || { cat "$WORK/log"; exit 1; }
grep -q -- "--node -o $WORK/tb-noded.gpkg" "$WORK/log" || { cat "$WORK/log"; echo "no --node"; exit 1; }
[ "$("${DANGLES[@]}" "$WORK/tb-noded.gpkg" | sed -n 's/.*: \([0-9]*\) dangles.*/\1/p')" = 0 ] ||
  { echo "dangles are left after the toolbox's split"; exit 1; }
echo "  split the lines: $("${DANGLES[@]}" "$WORK/tb-noded.gpkg")"
# The program missing, a folder, not executable: a processing error each.
printf 'not a program\n' >"$WORK/not-executable"
for program in "$WORK/missing" "$WORK" "$WORK/not-executable"; do
  if K418_CORNER="$program" qgis run k418:batchcorners -- "INPUT=$WORK/rooms.gpkg|layername=walls" LENGTH=1 \
    "OUTPUT=$WORK/tb-none.gpkg" >"$WORK/log" 2>&1; then
    echo "the toolbox ran with K418_CORNER=$program"; exit 1
  fi
  grep -q "K418_CORNER names $program" "$WORK/log" && ! grep -q Traceback "$WORK/log" || { cat "$WORK/log"; exit 1; }
  echo "  $(grep -m1 "K418_CORNER names" "$WORK/log")"
done
[ ! -e "$WORK/tb-none.gpkg" ] || { echo "a run without its program wrote something"; exit 1; }
# The moves layers loaded into a project as the desktop loads its results:
# both, the lines and the points, each styled by class.
for ext in gpkg shp; do
  K418_CORNER="$CORNER" /usr/bin/python3 tests/gis/toolbox_moves.py "$QGIS_PLUGINPATH" "$WORK/open.geojson" \
    "$WORK/tb-open.$ext" "$WORK/tb-open-moves.$ext" "$WORK/tb-open.csv" 2> >(grep -v 'setapi() is deprecated' >&2) |
    sed "s/^/  moves as .$ext: /"
done
# Cancelled while the program runs (a layer big enough to take seconds on two
# cores: its search ends before the first progress is shown, so the cancel
# meets the writing).
"$BUILD/bin/k418-gen" --corner-rooms 1000000 --seed 86 "$WORK/big.gpkg" >/dev/null
/usr/bin/python3 tests/gis/toolbox_cancel.py "$QGIS_PLUGINPATH" "$WORK/big.gpkg" "$WORK/tb-cancelled.gpkg" \
  2> >(grep -v 'setapi() is deprecated' >&2) | sed 's/^/  /'

echo "PostGIS (a PostgreSQL 15 server of its own, on a socket in a temporary folder):"
PGBIN=/usr/lib/postgresql/15/bin
[ -x "$PGBIN/initdb" ] && [ -n "$(ls /usr/lib/postgresql/15/lib/postgis-3* 2>/dev/null)" ] ||
  { echo "PostgreSQL 15 with PostGIS 3 is missing (scripts/install-deps installs postgresql-15-postgis-3)"; exit 1; }
PGDIR="$(mktemp -d "${TMPDIR:-/tmp}/k418-pg.XXXXXX")"
# The server refuses to run as root: then it runs as the postgres user.
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown postgres "$PGDIR"
chmod 755 "$PGDIR"
stop_server() { as_server "$PGBIN/pg_ctl" -D "$PGDIR/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$PGDIR"; }
trap 'stop_server; rm -rf "$WORK"' EXIT
as_server "$PGBIN/initdb" -D "$PGDIR/data" -A trust -U k418 >/dev/null
as_server "$PGBIN/pg_ctl" -D "$PGDIR/data" -o "-k $PGDIR -c listen_addresses=''" -l "$PGDIR/log" -w start >/dev/null
sql() { psql -X -q -v ON_ERROR_STOP=1 -h "$PGDIR" -U k418 -d k418 -At "$@"; }
psql -X -q -h "$PGDIR" -U k418 -d postgres -c "CREATE DATABASE k418"
sql -c "CREATE EXTENSION postgis"
PG="PG:host=$PGDIR dbname=k418 user=k418"
ogr2ogr -f PostgreSQL "$PG" "$WORK/rooms.gpkg" walls -nln walls
ogr2ogr -f PostgreSQL "$PG" "$WORK/cli.gpkg" walls -nln expected   # the GeoPackage run's result
"$CORNER" --length 1 "$PG" --layer walls -o "$PG" --output-layer walls_cornered --moves-layer "$PG" | sed 's/^/  /'
# The result against the GeoPackage run's, feature by feature, in SQL.
differ=$(sql -c "SELECT count(*) FROM walls_cornered c FULL JOIN expected e USING (fid)
                 WHERE c.fid IS NULL OR e.fid IS NULL OR NOT ST_Equals(c.geom, e.geom)")
same=$(sql -c "SELECT count(*) FROM walls_cornered c JOIN expected e USING (fid) WHERE ST_Equals(c.geom, e.geom)")
moves=$(sql -c "SELECT count(*) FROM moves WHERE GeometryType(wkb_geometry) = 'LINESTRING'")
[ "$differ" = 0 ] && [ "$same" = 5001 ] && [ "$moves" = "$rows" ] && [ "$(sql -c "SELECT count(*) FROM moves_open")" = 0 ] ||
  { echo "PostGIS: $differ features differ from the GeoPackage run's, $same equal, $moves moves"; exit 1; }
echo "  SQL: all $same walls ST_Equals the GeoPackage run's (which sit on their true corners); $moves moves in table moves"
ogr2ogr -f PostgreSQL "$PG" "$WORK/open.geojson" -nln open_lines
"$CORNER" --length 1 --rule literal "$PG" --layer open_lines --dry-run --moves-layer "$PG" \
  --moves-layer-name open_moves >/dev/null 2>&1
[ "$(sql -c "SELECT count(*) FROM open_moves WHERE GeometryType(wkb_geometry) = 'LINESTRING'")" = 4 ] &&
  [ "$(sql -c "SELECT string_agg(GeometryType(wkb_geometry) || ' ' || class, ',') FROM open_moves_open")" = \
    "POINT open: same partner at both ends" ] || { echo "PostGIS: the moves tables are not as expected"; exit 1; }
echo "  SQL: the open ends in table open_moves_open (points), the moved ends in open_moves (lines)"
# In place with --node, one transaction: as the same run into a new table.
sql -c "CREATE TABLE walls_edit AS SELECT * FROM walls; ALTER TABLE walls_edit ADD PRIMARY KEY (fid)"
"$CORNER" --length 1 "$PG" --layer walls_edit --in-place --node | sed 's/^/  /'
"$CORNER" --length 1 "$PG" --layer walls -o "$PG" --output-layer walls_noded --node >/dev/null
differ=$(sql -c "SELECT count(*) FROM walls_edit c FULL JOIN walls_noded e USING (fid)
                 WHERE c.fid IS NULL OR e.fid IS NULL OR NOT ST_Equals(c.geom, e.geom)")
[ "$differ" = 0 ] || { echo "PostGIS in place: $differ features differ from the run into a new table"; exit 1; }
echo "  SQL: the table changed in place (--node) equals the run into a new table"
# The toolbox on the table (processing exports it to a GeoPackage first).
qgis run k418:batchcorners -- "INPUT=postgres://dbname='k418' host=$PGDIR user='k418' table=\"public\".\"walls\" (geom)" \
  LENGTH=1 "OUTPUT=$WORK/tb-pg.gpkg" >"$WORK/log" 2>&1 || { cat "$WORK/log"; echo "the toolbox failed on PostGIS"; exit 1; }
grep -q "4951 of 5001 lines changed (rule local, length 1); written to $WORK/tb-pg.gpkg" "$WORK/log" ||
  { cat "$WORK/log"; echo "the toolbox's run on PostGIS is not the command line's"; exit 1; }
echo "  the toolbox on the table: $(grep -o '4951 of 5001 lines changed' "$WORK/log"), as the command line"
# Killed during its transaction: the table is as it was. A session holding a
# lock that the UPDATE waits for keeps the run inside its transaction.
sql -c "CREATE TABLE walls_kill AS SELECT * FROM walls; ALTER TABLE walls_kill ADD PRIMARY KEY (fid)"
before=$(sql -c "SELECT md5(string_agg(fid || ':' || ST_AsText(geom), ',' ORDER BY fid)) FROM walls_kill")
sql -c "BEGIN; LOCK TABLE walls_kill IN SHARE MODE; SELECT pg_sleep(60); COMMIT" >/dev/null 2>&1 &
holder=$!
"$CORNER" --length 1 "$PG" --layer walls_kill --in-place --quiet &
run=$!
for _ in $(seq 600); do
  waiting=$(sql -c "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE 'UPDATE%'")
  [ "$waiting" = 1 ] && break
  sleep 0.05
done
[ "$waiting" = 1 ] || { echo "the run never reached its UPDATE"; exit 1; }
kill -KILL "$run"; wait "$run" 2>/dev/null || true
sql -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' AND pid <> pg_backend_pid()" >/dev/null
wait "$holder" 2>/dev/null || true
after=$(sql -c "SELECT md5(string_agg(fid || ':' || ST_AsText(geom), ',' ORDER BY fid)) FROM walls_kill")
[ "$before" = "$after" ] || { echo "the killed run changed the table"; exit 1; }
echo "  killed while its UPDATE waited inside the transaction: the table is as before"
# 100,000 walls into a new table and in place, on two cores.
"$BUILD/bin/k418-gen" --corner-rooms 100000 --seed 27 "$WORK/w100k.gpkg" >/dev/null
ogr2ogr -f PostgreSQL "$PG" "$WORK/w100k.gpkg" walls -nln w100k
seconds() { local t0 t1; t0=$(date +%s%N); "$@"; t1=$(date +%s%N); echo "$(((t1 - t0) / 1000000)) ms"; }
echo "  PostGIS, 100,000 walls on two cores: a new table $(seconds taskset -c 0,1 "$CORNER" --length 1 "$PG" \
  --layer w100k -o "$PG" --output-layer w100k_out --quiet), in place $(seconds taskset -c 0,1 "$CORNER" --length 1 \
  "$PG" --layer w100k --in-place --quiet)"
stop_server
trap 'rm -rf "$WORK"' EXIT

echo "a GeoPackage changed in place on a nearly full disk (a small tmpfs): all of it or nothing"
FULL="$WORK/full"
mkdir -p "$FULL"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=2m tmpfs "$FULL" 2>/dev/null; then
  trap 'umount "$FULL" 2>/dev/null || true; rm -rf "$WORK"' EXIT
  "$BUILD/bin/k418-gen" --corner-rooms 2000 --seed 24 "$WORK/small.gpkg" >/dev/null
  state() { sqlite3 "$FULL/r.gpkg" "SELECT * FROM gpkg_contents" "SELECT group_concat(hex(geom)) FROM walls" | md5sum; }
  for free in 4 16 48 96 160 256 2048; do
    rm -f "$FULL"/*
    cp "$WORK/small.gpkg" "$FULL/r.gpkg"
    avail=$(df -k --output=avail "$FULL" | tail -1)
    [ "$avail" -gt "$free" ] && head -c "$((avail - free))K" /dev/zero >"$FULL/fill" 2>/dev/null || true
    before=$(state)
    if "$CORNER" --length 1 "$FULL/r.gpkg" --in-place >"$WORK/log" 2>&1; then
      [ "$(state)" != "$before" ] || { echo "free ${free} KB: done, but the input is unchanged"; exit 1; }
      echo "  ${free} KB free: changed whole"
    else
      [ "$(state)" = "$before" ] || { cat "$WORK/log"; echo "free ${free} KB: refused, but the input changed"; exit 1; }
      grep -q 'disk is full; the input is unchanged' "$WORK/log" || { cat "$WORK/log"; exit 1; }
      echo "  ${free} KB free: $(sed 's/.*r.gpkg: //' "$WORK/log")"
    fi
  done
  umount "$FULL"
  trap 'rm -rf "$WORK"' EXIT
else
  echo "  skipped: mounting a tmpfs needs root"
fi

echo "refusals:"
if "$CORNER" --length 1 "$WORK/degrees.gpkg" -o "$WORK/x.gpkg" 2>"$WORK/err"; then
  echo "a layer in degrees was not refused"; exit 1
fi
grep -q 'reproject it first' "$WORK/err" || { cat "$WORK/err"; exit 1; }
echo "  $(cat "$WORK/err")"
if qgis run k418:batchcorners -- "INPUT=$WORK/degrees.gpkg|layername=walls" LENGTH=1 \
  "OUTPUT=$WORK/x2.gpkg" >"$WORK/log" 2>&1; then
  echo "the toolbox took a layer in degrees"; exit 1
fi
grep -q "the layer is in degrees; reproject it, or tick 'use the coordinates as they are'" "$WORK/log" &&
  ! grep -q -- '--allow-degrees\|Traceback' "$WORK/log" || { cat "$WORK/log"; exit 1; }
echo "  the toolbox: the layer is in degrees; reproject it, or tick 'use the coordinates as they are'"
ogr2ogr -f GPKG -dialect SQLite -sql "SELECT ST_StartPoint(geom) AS geom FROM walls" -nln ends \
  "$WORK/points.gpkg" "$WORK/rooms.gpkg"
out=$("$CORNER" --length 1 "$WORK/points.gpkg" -o "$WORK/x3.gpkg")
echo "  $out"
case "$out" in *"nothing to process (layer \"ends\" holds points, not lines); nothing written") ;;
  *) echo "a point layer was not 'nothing to process'"; exit 1 ;; esac
# Straight from the CAD drawing: a GeoPackage with GDAL's undefined SRS is
# taken in its own units; a GeoJSON file without a crs member is degrees by
# its standard, which these coordinates cannot be.
ogr2ogr -f GPKG -nln walls "$WORK/cad.gpkg" "$WORK/rooms.dxf"
ogr2ogr -f GeoJSON "$WORK/cad.geojson" "$WORK/rooms.dxf"
"$CORNER" --length 1 "$WORK/cad.gpkg" -o "$WORK/cad-out.gpkg" >"$WORK/log"
grep -q 'note: layer "walls" has no defined CRS (Undefined geographic SRS)' "$WORK/log" || { cat "$WORK/log"; exit 1; }
echo "  $(tail -1 "$WORK/log")"
"${CHECK[@]}" "$WORK/cad.gpkg" "$WORK/cad-out.gpkg" | sed 's/^/  /'
if "$CORNER" --length 1 "$WORK/cad.geojson" -o "$WORK/x4.geojson" 2>"$WORK/err"; then
  echo "a GeoJSON file of CAD coordinates without a crs was taken as degrees"; exit 1
fi
grep -q 'cannot be degrees: give it the CRS they are in (ogr2ogr -a_srs' "$WORK/err" || { cat "$WORK/err"; exit 1; }
echo "  $(cat "$WORK/err")"
[ ! -e "$WORK/x.gpkg" ] && [ ! -e "$WORK/x2.gpkg" ] && [ ! -e "$WORK/x3.gpkg" ] && [ ! -e "$WORK/x4.geojson" ] ||
  { echo "a refused run wrote something"; exit 1; }

echo "a GeoPackage of 1,000,000 walls, the whole run on two cores:"
"$BUILD/bin/k418-gen" --corner-rooms 1000000 --seed 27 "$WORK/m1.gpkg" >/dev/null
/usr/bin/time -f '%e %M' -o "$WORK/time" taskset -c 0,1 "$CORNER" --length 1 "$WORK/m1.gpkg" -o "$WORK/m1-out.gpkg" --quiet
read -r took kb <"$WORK/time"
echo "  $took s, peak $((kb / 1024)) MB ($((kb * 1024 / 1000001)) bytes per wall)"

echo "GIS figures (bench, 2 cores):"
taskset -c 0,1 "$BUILD/bin/k418_bench" --benchmark_filter='BM_GisTrueCorners|BM_GisRun' 2>/dev/null |
  grep -E '^BM_' | sed 's/^/  /'
