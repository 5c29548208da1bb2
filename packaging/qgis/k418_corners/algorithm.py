"""Batch corners (k418): k418-corner on a line layer.

The layer's file is handed to k418-corner as it is (a layer of another kind,
or one with a selection, is first exported to a GeoPackage by processing);
the program writes a new dataset with only the lines' first and last
vertices moved. It is started with an argument vector, never through a
shell.
"""

import os
import shutil
import subprocess

from qgis.core import (
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingParameterDistance,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterVectorDestination,
    QgsVectorFileWriter,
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
# Where `cmake --install` writes the installed program's path.
INSTALLED_PATH_FILE = "k418_corner_path.txt"


def corner_program():
    """k418-corner: $K418_CORNER, the installed one, or the one on PATH."""
    given = os.environ.get("K418_CORNER")
    if given:
        return given
    recorded = os.path.join(os.path.dirname(__file__), INSTALLED_PATH_FILE)
    if os.path.isfile(recorded):
        with open(recorded, encoding="utf-8") as f:
            path = f.read().strip()
        if os.access(path, os.X_OK):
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


def corner_arguments(program, source, layer, length, rule, direction, output):
    """The argument vector of one run."""
    args = [program, "--length", repr(float(length)), "--rule", RULES[rule][1]]
    args += DIRECTIONS[direction][1]
    if layer:
        args += ["--layer", layer]
    # The output's format follows its extension.
    out_driver = driver_of(output)
    if out_driver and out_driver != driver_of(source):
        args += ["-f", out_driver]
    return args + [source, "-o", output]


class BatchCornersAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    LENGTH = "LENGTH"
    RULE = "RULE"
    DIRECTION = "DIRECTION"
    OUTPUT = "OUTPUT"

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
            "another line of the layer. No line is split, joined or deleted, no other vertex moves; "
            "fields, feature ids, Z and M stay as they are. The length is in the layer's CRS units: "
            "reproject a layer in degrees first. Runs the program k418-corner."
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
            QgsProcessingParameterVectorDestination(
                self.OUTPUT, "Cornered layer", type=QgsProcessing.TypeVectorLine
            )
        )

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source, layer = self.parameterAsCompatibleSourceLayerPathAndLayerName(
            parameters, self.INPUT, context, COMPATIBLE_FORMATS, "gpkg", feedback
        )
        output = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        args = corner_arguments(
            corner_program(), source, layer,
            self.parameterAsDouble(parameters, self.LENGTH, context),
            self.parameterAsEnum(parameters, self.RULE, context),
            self.parameterAsEnum(parameters, self.DIRECTION, context),
            output,
        )
        feedback.pushCommandInfo(" ".join(args))
        with subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
        ) as run:
            while True:
                try:
                    out, err = run.communicate(timeout=POLL_SECONDS)
                    break
                except subprocess.TimeoutExpired:
                    if feedback.isCanceled():
                        run.kill()
                        run.communicate()
                        raise QgsProcessingException("canceled; nothing written")
        for line in err.splitlines():
            if run.returncode:
                feedback.reportError(line)
            else:
                feedback.pushInfo(line)
        if run.returncode != 0:
            raise QgsProcessingException(err.strip() or "k418-corner failed (exit %d)" % run.returncode)
        summary = out.strip()
        feedback.pushInfo(summary)
        if not os.path.exists(output):
            # "nothing to process": the layer holds no line that may move.
            raise QgsProcessingException(summary or "k418-corner wrote nothing")
        # A GeoPackage output holds every layer of the input: name the one.
        if layer and driver_of(output) == "GPKG":
            output = output + "|layername=" + layer
        return {self.OUTPUT: output}
