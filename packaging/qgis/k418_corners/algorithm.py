"""Batch corners (k418): k418-corner on a line layer.

The layer's file is handed to k418-corner as it is (a layer of another kind
is first exported to a GeoPackage by processing; partner layers of other
files are put beside it in one GeoPackage); the program writes a new dataset
with only the lines' first and last vertices moved. A filter expression is
evaluated by QGIS on the layer the program reads, and handed over as the
matching feature ids. The program is started with an argument vector, never
through a shell, and its input follows the end-of-options marker "--".
"""

import os
import re
import shlex
import shutil
import subprocess
import threading

from qgis.core import (
    QgsExpression,
    QgsFeatureRequest,
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingContext,
    QgsProcessingLayerPostProcessorInterface,
    QgsProcessingOutputVectorLayer,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterDistance,
    QgsProcessingParameterEnum,
    QgsProcessingParameterExpression,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterFileDestination,
    QgsProcessingParameterMultipleLayers,
    QgsProcessingParameterVectorDestination,
    QgsProcessingUtils,
    QgsVectorFileWriter,
    QgsVectorLayer,
)

# The formats k418-corner reads in place (others are exported to the first).
COMPATIBLE_FORMATS = ["gpkg", "shp", "geojson", "json", "fgb"]
# The rules and the directions, as the options show them and as k418-corner
# takes them.
RULES = [
    ("local: onto lines as drawn (or within the length beyond their ends)", "local"),
    ("literal: onto lines extended without limit", "literal"),
]
DIRECTIONS = [
    ("extend and trim", []),
    ("extend only", ["--extend-only"]),
    ("trim only", ["--trim-only"]),
]
# Seconds between two looks at the cancel button while the program runs.
POLL_SECONDS = 0.2
# Seconds a cancelled program has to end before it is killed.
TERMINATE_SECONDS = 2
# Where `cmake --install` writes the installed program's path.
INSTALLED_PATH_FILE = "k418_corner_path.txt"
# The styles of the moves layers, by class (shipped beside this file): the
# moved ends (lines) and the ends left open near a partner (points).
MOVES_STYLE = "moves.qml"
MOVES_OPEN_STYLE = "moves_open.qml"
# The names the two moves layers get in the project.
MOVED_ENDS_NAME = "Moved ends"
OPEN_ENDS_NAME = "Ends left open near a partner"
# The moves layers' names in their dataset (k418-corner's defaults); a format
# of one layer per file has the open ends in a file beside the moves, its
# stem ending in the same suffix.
MOVES_LAYER = "moves"
OPEN_SUFFIX = "_open"
# The file formats (GDAL drivers) of the moves that hold both layers in one file.
SEVERAL_LAYER_FORMATS = ["GPKG", "SQLite"]
# The longest filter of feature ids handed to the program (an argument of
# the command line has a limit of its own).
MOST_FILTER_CHARS = 100000
# Consecutive ids handed over as one range rather than one by one, and the
# most ranges in one filter.
MIN_RANGE = 4
MOST_RANGES = 200
# The share of the progress bar each of the program's stages fills.
STAGES = {"reading": (0, 20), "searching": (20, 70), "writing": (70, 100)}
# A state of the program's progress bar on standard error.
PROGRESS = re.compile(r"^k418-corner: (reading|searching|writing)(?: \[[# ]*\] (\d+)%)?\s*$")

# The program's refusals that name its own options, in the algorithm's words.
OWN_WORDS = [
    (re.compile(r"is in a geographic CRS .*so --length would be in degrees"),
     "the layer is in degrees; reproject it, or tick 'use the coordinates as they are'"),
    (re.compile(r"is in a geographic CRS .*cannot be degrees"),
     "the layer's CRS says degrees, but its coordinates cannot be degrees: give the layer the CRS they are in "
     "(Layer Properties, Source: Assigned Coordinate Reference System, or Vector: Assign Projection)"),
    (re.compile(r"is the input; use --in-place"), "the cornered layer would replace the input: choose another file"),
    (re.compile(r'--where ".*" is refused by the (\S+) driver: (.*)'),
     r"the filter cannot be evaluated by the \1 driver: \2"),
    (re.compile(r"is named for two outputs"), "two outputs name the same file: give each output a file of its own"),
]


def corner_program():
    """k418-corner: $K418_CORNER, the installed one, or the one on PATH."""
    given = os.environ.get("K418_CORNER")
    if given:
        if not os.path.exists(given):
            raise QgsProcessingException(
                "K418_CORNER names %s, which does not exist: set it to the path of k418-corner" % given)
        if os.path.isdir(given):
            raise QgsProcessingException(
                "K418_CORNER names %s, a folder: set it to the path of the program k418-corner itself" % given)
        if not os.access(given, os.X_OK):
            raise QgsProcessingException(
                "K418_CORNER names %s, which is not executable (chmod +x, or name the program)" % given)
        return given
    recorded = os.path.join(os.path.dirname(__file__), INSTALLED_PATH_FILE)
    if os.path.isfile(recorded):
        with open(recorded, encoding="utf-8") as f:
            path = f.read().strip()
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    found = shutil.which("k418-corner")
    if found:
        return found
    raise QgsProcessingException(
        "k418-corner was not found: install k418 (cmake --install), put k418-corner on PATH "
        "or set K418_CORNER to its path"
    )


def driver_of(path):
    """GDAL's driver for a file name's extension ('' when none is known)."""
    ext = os.path.splitext(path)[1].lstrip(".").lower()
    return QgsVectorFileWriter.driverForExtension(ext) if ext else ""


def in_own_words(message):
    """A refusal of k418-corner as the algorithm says it."""
    message = message.strip()
    if message.startswith("k418-corner: "):
        message = message[len("k418-corner: "):]
    for pattern, words in OWN_WORDS:
        found = pattern.search(message)
        if found:
            return found.expand(words)
    return message


def path_and_layer(uri):
    """A layer's source as (file, layer name or '')."""
    path, _, rest = uri.partition("|")
    layer = ""
    for part in rest.split("|"):
        if part.startswith("layername="):
            layer = part[len("layername="):]
    return path, layer


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def id_filter(ids):
    """An attribute filter matching these feature ids: one IN list, and the
    long runs of consecutive ids as ranges (few terms: SQL parsers limit an
    expression's depth). None when the runs are too many."""
    ids = sorted(ids)
    single, ranges, start = [], [], 0
    while start < len(ids):
        end = start
        while end + 1 < len(ids) and ids[end + 1] == ids[end] + 1:
            end += 1
        if end - start + 1 >= MIN_RANGE:
            ranges.append("(FID >= %d AND FID <= %d)" % (ids[start], ids[end]))
        else:
            single.extend(ids[start:end + 1])
        start = end + 1
    if len(ranges) > MOST_RANGES:
        return None
    terms = (["FID IN (%s)" % ",".join(str(i) for i in single)] if single else []) + ranges
    return " OR ".join(terms)


def corner_arguments(program, source, layer, length, rule, direction, output, partners=(), where="",
                     moves="", report="", page="", allow_degrees=False, node=False):
    """The argument vector of one run."""
    args = [program, "--progress", "--length", repr(float(length)), "--rule", RULES[rule][1]]
    args += DIRECTIONS[direction][1]
    if layer:
        args += ["--layer", layer]
    for partner in partners:
        args += ["--partner-layer", partner]
    if where:
        args += ["--where", where]
    if allow_degrees:
        args += ["--allow-degrees"]
    if node:
        args += ["--node"]
    if moves:
        args += ["--moves-layer", moves]
    if report:
        args += ["--report", report]
    if page:
        args += ["--page", page]
    # The output's format follows its extension.
    out_driver = driver_of(output)
    if out_driver and out_driver != driver_of(source):
        args += ["-f", out_driver]
    return args + ["-o", output, "--", source]


def open_ends_source(moves):
    """The source of the layer of the ends left open, for the moves written
    to `moves`: the second layer of its dataset where the format holds
    several, else the file beside it."""
    if driver_of(moves) in SEVERAL_LAYER_FORMATS:
        return moves + "|layername=" + MOVES_LAYER + OPEN_SUFFIX
    stem, ext = os.path.splitext(moves)
    return stem + OPEN_SUFFIX + ext


class StyleMoves(QgsProcessingLayerPostProcessorInterface):
    """Gives a loaded moves layer its style by class."""

    def __init__(self, style_file):
        super().__init__()
        self.style_file = style_file

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802
        style = os.path.join(os.path.dirname(__file__), self.style_file)
        if layer is not None and os.path.isfile(style):
            layer.loadNamedStyle(style)
            layer.triggerRepaint()


# The styles' post-processors, alive as long as the plugin: the results are
# loaded after the algorithm's run, by then a copy of it may be gone.
STYLE_MOVES = StyleMoves(MOVES_STYLE)
STYLE_OPEN = StyleMoves(MOVES_OPEN_STYLE)


class BatchCornersAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    LENGTH = "LENGTH"
    RULE = "RULE"
    DIRECTION = "DIRECTION"
    PARTNERS = "PARTNERS"
    FILTER = "FILTER"
    ALLOW_DEGREES = "ALLOW_DEGREES"
    NODE = "NODE"
    OUTPUT = "OUTPUT"
    MOVES = "MOVES"
    MOVES_OPEN = "MOVES_OPEN"
    REPORT = "REPORT"
    PAGE = "PAGE"

    def name(self):
        return "batchcorners"

    def displayName(self):  # noqa: N802
        return "Batch corners (k418)"

    def group(self):
        return "Vector geometry"

    def groupId(self):  # noqa: N802
        return "vectorgeometry"

    def shortHelpString(self):  # noqa: N802
        return (
            "Moves the first and last vertex of every line onto its corner: the nearest point "
            "within the length where the line, extended or trimmed along its end segment, meets "
            "another line of the layer or of the partner layers. No line is joined or deleted, and none is "
            "split unless 'split the lines' is ticked: then a line of the layer that an end meets inside is "
            "split there (its pieces keep its fields). No other vertex moves; fields, feature ids, Z and M stay as they are. Only the features "
            "that match the filter expression move; all of them are met. The length is in the layer's "
            "CRS units: reproject a layer in degrees first. The moves can be written as layers, styled by class: "
            "a line per moved end, and beside it a layer of a point per end left open near a partner (in the "
            "same GeoPackage, or a file whose name ends in _open), as a CSV report "
            "and as a page that shows each of them. Runs the program k418-corner."
        )

    def createInstance(self):  # noqa: N802
        return BatchCornersAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(
            QgsProcessingParameterFeatureSource(self.INPUT, "Input layer", [QgsProcessing.TypeVectorLine])
        )
        self.addParameter(
            QgsProcessingParameterDistance(
                self.LENGTH, "Length (the farthest an end moves)", defaultValue=1.0,
                parentParameterName=self.INPUT, minValue=1e-10,
            )
        )
        self.addParameter(
            QgsProcessingParameterEnum(self.RULE, "Rule", options=[r[0] for r in RULES], defaultValue=0)
        )
        self.addParameter(
            QgsProcessingParameterEnum(
                self.DIRECTION, "Ends may", options=[d[0] for d in DIRECTIONS], defaultValue=0
            )
        )
        self.addParameter(
            QgsProcessingParameterMultipleLayers(
                self.PARTNERS, "Partner layers (their lines are met, never moved)",
                QgsProcessing.TypeVectorLine, optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterExpression(
                self.FILTER, "Only features matching this expression move", parentLayerParameterName=self.INPUT,
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.ALLOW_DEGREES, "Use the coordinates as they are (a layer in degrees: the length in degrees)",
                defaultValue=False,
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.NODE, "Split the lines of the layer where an end meets them (a noded network)",
                defaultValue=False,
            )
        )
        self.addParameter(
            QgsProcessingParameterVectorDestination(
                self.OUTPUT, "Cornered layer", type=QgsProcessing.TypeVectorLine
            )
        )
        self.addParameter(
            QgsProcessingParameterVectorDestination(
                self.MOVES, "Moves (a line per moved end; a point layer beside it of the ends left open)",
                type=QgsProcessing.TypeVectorLine, optional=True, createByDefault=False,
            )
        )
        self.addOutput(
            QgsProcessingOutputVectorLayer(
                self.MOVES_OPEN, "Ends left open near a partner", QgsProcessing.TypeVectorPoint
            )
        )
        self.addParameter(
            QgsProcessingParameterFileDestination(
                self.REPORT, "Report of every move (CSV)", "CSV files (*.csv)", optional=True, createByDefault=False
            )
        )
        self.addParameter(
            QgsProcessingParameterFileDestination(
                self.PAGE, "Page of the moves (HTML)", "HTML files (*.html)", optional=True, createByDefault=False
            )
        )

    def with_partners(self, source, layer, partners, context, feedback):
        """The dataset and layer names to read: the input's file when every
        partner layer is a layer of it, else one GeoPackage of them all."""
        names, apart = [], False
        for partner in partners:
            path, name = path_and_layer(partner.source())
            if partner.providerType() == "ogr" and name and same_file(path, source):
                names.append(name)
            else:
                apart = True
        if not apart:
            return source, layer, names
        # In processing's temporary folder, removed when QGIS ends.
        combined = QgsProcessingUtils.generateTempFilename("layers.gpkg")
        own = layer or os.path.splitext(os.path.basename(source))[0]
        inputs = [(QgsVectorLayer(source + ("|layername=" + layer if layer else ""), own, "ogr"), own)]
        names = []
        for i, partner in enumerate(partners):
            name = "partner_%d" % (i + 1)
            inputs.append((partner, name))
            names.append(name)
        for i, (lyr, name) in enumerate(inputs):
            options = QgsVectorFileWriter.SaveVectorOptions()
            options.driverName = "GPKG"
            options.layerName = name
            if i:
                options.actionOnExistingFile = QgsVectorFileWriter.CreateOrOverwriteLayer
            error = QgsVectorFileWriter.writeAsVectorFormatV3(lyr, combined, context.transformContext(), options)
            if error[0] != QgsVectorFileWriter.NoError:
                raise QgsProcessingException("layer %s cannot be put beside the input: %s" % (lyr.name(), error[1]))
        feedback.pushInfo("the input and its partner layers, in one GeoPackage: %s" % combined)
        return combined, own, names

    def filter_ids(self, source, layer, expression, feedback):
        """The ids of the features of the layer k418-corner reads that match
        the expression, as its attribute filter."""
        expr = QgsExpression(expression)
        if expr.hasParserError():
            raise QgsProcessingException("the filter expression is wrong: %s" % expr.parserErrorString())
        read = QgsVectorLayer(source + ("|layername=" + layer if layer else ""), "k418 filter", "ogr")
        if not read.isValid():
            raise QgsProcessingException("the layer %s cannot be read to evaluate the filter" % source)
        names = set(read.fields().names())
        unknown = [c for c in expr.referencedColumns() if c not in names and c != QgsFeatureRequest.ALL_ATTRIBUTES]
        if unknown:
            raise QgsProcessingException("the filter expression names fields the layer does not have: %s"
                                         % ", ".join(sorted(unknown)))
        request = QgsFeatureRequest(expr).setFlags(QgsFeatureRequest.NoGeometry)
        ids = [f.id() for f in read.getFeatures(request)]
        if expr.hasEvalError():
            raise QgsProcessingException("the filter expression cannot be evaluated: %s" % expr.evalErrorString())
        if not ids:
            raise QgsProcessingException("no feature matches the filter expression; nothing written")
        where = id_filter(ids)
        if where is None or len(where) > MOST_FILTER_CHARS:
            raise QgsProcessingException(
                "the filter matches %d features scattered over the layer, too many to hand over; save them as a "
                "layer of their own and give the rest as a partner layer" % len(ids))
        feedback.pushInfo("the filter matches %d features" % len(ids))
        return where

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        program = corner_program()
        source, layer = self.parameterAsCompatibleSourceLayerPathAndLayerName(
            parameters, self.INPUT, context, COMPATIBLE_FORMATS, "gpkg", feedback
        )
        partners = self.parameterAsLayerList(parameters, self.PARTNERS, context) or []
        source, layer, partner_names = self.with_partners(source, layer, partners, context, feedback)
        expression = self.parameterAsExpression(parameters, self.FILTER, context)
        where = self.filter_ids(source, layer, expression, feedback) if expression else ""
        output = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        moves = self.parameterAsOutputLayer(parameters, self.MOVES, context) if parameters.get(self.MOVES) else ""
        report = self.parameterAsFileOutput(parameters, self.REPORT, context) if parameters.get(self.REPORT) else ""
        page = self.parameterAsFileOutput(parameters, self.PAGE, context) if parameters.get(self.PAGE) else ""
        args = corner_arguments(
            program, source, layer,
            self.parameterAsDouble(parameters, self.LENGTH, context),
            self.parameterAsEnum(parameters, self.RULE, context),
            self.parameterAsEnum(parameters, self.DIRECTION, context),
            output, partner_names, where, moves, report, page,
            self.parameterAsBool(parameters, self.ALLOW_DEGREES, context),
            self.parameterAsBool(parameters, self.NODE, context),
        )
        feedback.pushCommandInfo(shlex.join(args))
        code, out, err = self.run_program(args, feedback)
        if code is None:
            raise QgsProcessingException("canceled; nothing written")
        messages = [line for line in err if not line.startswith("k418-corner: warning: ")]
        for line in err:
            if line.startswith("k418-corner: warning: "):
                feedback.pushWarning(line[len("k418-corner: warning: "):])
        if code != 0:
            raise QgsProcessingException(
                "\n".join(in_own_words(m) for m in messages) or "k418-corner failed (exit %d)" % code)
        summary = out.strip()
        feedback.pushInfo(summary)
        if not os.path.exists(output):
            # "nothing to process": the layer holds no line that may move.
            raise QgsProcessingException(in_own_words(summary) or "k418-corner wrote nothing")
        feedback.setProgress(100)
        # A GeoPackage output holds every layer of the input: name the one.
        if layer and driver_of(output) == "GPKG":
            output = output + "|layername=" + layer
        results = {self.OUTPUT: output}
        if moves:
            open_ends = open_ends_source(moves)
            if context.willLoadLayerOnCompletion(moves):
                # Both layers come from one dataset: named by what they hold,
                # not by the file (which would give them one name).
                moved = context.layerToLoadOnCompletionDetails(moves)
                moved.setPostProcessor(STYLE_MOVES)
                moved.name, moved.forceName = MOVED_ENDS_NAME, True
                details = QgsProcessingContext.LayerDetails(OPEN_ENDS_NAME, context.project(), self.MOVES_OPEN)
                details.forceName = True
                details.setPostProcessor(STYLE_OPEN)
                context.addLayerToLoadOnCompletion(open_ends, details)
            results[self.MOVES] = moves + ("|layername=" + MOVES_LAYER if driver_of(moves) == "GPKG" else "")
            results[self.MOVES_OPEN] = open_ends
        if report:
            results[self.REPORT] = report
        if page:
            results[self.PAGE] = page
        return results

    def run_program(self, args, feedback):
        """Runs the program, its progress bar shown as the algorithm's
        progress; (exit code, standard output, error lines), the code None
        when cancelled."""
        try:
            run = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            raise QgsProcessingException("k418-corner cannot be started (%s): %s" % (args[0], e.strerror))
        out, lines = [], []
        state = []  # the latest progress state, shown from this thread

        def read_out():
            out.append(run.stdout.read())

        def read_err():
            # Progress states end with "\r", messages with "\n".
            text = b""
            while True:
                chunk = run.stderr.read1(4096)
                if not chunk:
                    break
                text += chunk
                *pieces, text = re.split(rb"[\r\n]", text)
                for piece in pieces:
                    self.take_error(piece.decode("utf-8", "replace"), lines, state)
                # A state of the bar is drawn after its "\r" and stays until
                # the next one: it counts as soon as it is whole.
                if PROGRESS.match(text.decode("utf-8", "replace")):
                    self.take_error(text.decode("utf-8", "replace"), lines, state)
                    text = b""
            self.take_error(text.decode("utf-8", "replace"), lines, state)

        readers = [threading.Thread(target=read_out), threading.Thread(target=read_err)]
        for r in readers:
            r.start()
        cancelled = False
        shown = None
        while run.poll() is None:
            try:
                run.wait(timeout=POLL_SECONDS)
            except subprocess.TimeoutExpired:
                if state and state[-1] != shown:
                    shown = state[-1]
                    feedback.setProgressText(shown[0])
                    feedback.setProgress(shown[1])
                if feedback.isCanceled():
                    cancelled = True
                    run.terminate()
                    try:
                        run.wait(timeout=TERMINATE_SECONDS)
                    except subprocess.TimeoutExpired:
                        run.kill()
                        run.wait()
        for r in readers:
            r.join()
        run.stdout.close()
        run.stderr.close()
        if cancelled:
            return None, "", lines
        return run.returncode, b"".join(out).decode("utf-8", "replace"), lines

    @staticmethod
    def take_error(piece, lines, state):
        """One piece of the program's standard error: a progress state (the
        stage and the share of the whole run), or a line."""
        if not piece.strip():
            return
        found = PROGRESS.match(piece)
        if found:
            low, high = STAGES[found.group(1)]
            share = int(found.group(2)) if found.group(2) else 0
            state.append((found.group(1), low + (high - low) * share / 100))
        else:
            lines.append(piece)
