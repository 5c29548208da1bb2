#!/usr/bin/env python3
"""Runs the toolbox algorithm "Batch corners (k418)" in a QGIS application of
its own with the moves layer as an output to load into the project, as the
desktop's dialog does, then loads what the run asks to load with the run's
post-processors: both moves layers must come, the moved ends as a line
layer and the ends left open as a point layer, each with the style by class
that the plugin ships, and each holding the rows of the report.

usage: toolbox_moves.py PLUGINS_FOLDER INPUT OUTPUT MOVES REPORT
"""

import csv
import os
import sys

from qgis.core import (
    QgsApplication,
    QgsProcessingContext,
    QgsProcessingFeedback,
    QgsProcessingOutputLayerDefinition,
    QgsProcessingUtils,
    QgsProject,
    QgsWkbTypes,
)


def main():
    plugins, source, output, moves, report = sys.argv[1:6]
    app = QgsApplication([], False)
    app.initQgis()
    sys.path.insert(0, plugins)
    from k418_corners.algorithm import BatchCornersAlgorithm

    alg = BatchCornersAlgorithm()
    alg.initAlgorithm()
    project = QgsProject.instance()
    context = QgsProcessingContext()
    context.setProject(project)
    feedback = QgsProcessingFeedback()
    parameters = {"INPUT": source, "LENGTH": 1, "RULE": 1, "OUTPUT": output, "REPORT": report,
                  "MOVES": QgsProcessingOutputLayerDefinition(moves, project)}
    results, ok = alg.run(parameters, context, feedback)
    faults = []
    if not ok:
        faults.append("the run failed")
        results = {}
    loaded = {}
    for uri, details in context.layersToLoadOnCompletion().items():
        layer = QgsProcessingUtils.mapLayerFromString(uri, context)
        if layer is None:
            faults.append("%s cannot be loaded" % uri)
            continue
        # As the desktop loads a result: a forced name replaces the file's.
        if details.forceName:
            layer.setName(details.name)
        project.addMapLayer(layer)
        if details.postProcessor():
            details.postProcessor().postProcessLayer(layer, context, feedback)
        loaded[details.outputName] = layer
    rows = list(csv.DictReader(open(report, encoding="utf-8"))) if os.path.exists(report) else []
    said = []
    for output_name, geometry, open_ends, name in (
            ("MOVES", QgsWkbTypes.LineGeometry, False, "Moved ends"),
            ("MOVES_OPEN", QgsWkbTypes.PointGeometry, True, "Ends left open near a partner")):
        layer = loaded.get(output_name)
        if layer is None:
            faults.append("the output %s is not loaded (loaded: %s)" % (output_name, sorted(loaded)))
            continue
        if layer.name() != name:
            faults.append("%s is named %r, not %r" % (output_name, layer.name(), name))
        if output_name not in results:
            faults.append("the output %s is not among the results" % output_name)
        if layer.geometryType() != geometry:
            faults.append("%s is no %s layer" % (output_name, "point" if open_ends else "line"))
        renderer = layer.renderer()
        classes = {c.value() for c in renderer.categories()} if renderer.type() == "categorizedSymbol" else set()
        if renderer.type() != "categorizedSymbol" or renderer.classAttribute() != "class":
            faults.append("%s is not styled by class (%s)" % (output_name, renderer.type()))
        wanted = [r for r in rows if r["class"].startswith("open") == open_ends]
        if layer.featureCount() != len(wanted):
            faults.append("%s: %d features, the report %d rows" % (output_name, layer.featureCount(), len(wanted)))
        unstyled = {r["class"] for r in wanted} - classes
        if unstyled:
            faults.append("%s: no style for the classes %s" % (output_name, sorted(unstyled)))
        said.append("%s: %d %s styled by class" % (layer.name(), layer.featureCount(),
                                                   "points" if open_ends else "lines"))
    print("loaded %s%s" % ("; ".join(said), " EXCEPT:" if faults else ""))
    for f in faults:
        print("  " + f)
    # The layers go before the application does (else it may crash as it ends).
    project.removeAllMapLayers()
    del loaded, context, alg
    sys.stdout.flush()
    app.exitQgis()
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
